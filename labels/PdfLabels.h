// Labels as a PDF of the stock's pages, drawn with cairo: the symbols as
// filled rectangles, the text in DejaVu Sans (the code in DejaVu Sans Mono
// Bold, where 0 and O differ), each line shrunk to fit its label.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "labels/LabelJob.h"

namespace labels {

// A PDF is printed on an office printer of 300 dots an inch or more: a
// module of two such dots still reads.
Device PdfDevice();

// Writes the labels, the first on place options.Skip of the first page, to
// `out` (not closed). False with the reason when writing failed.
bool WritePdf(std::FILE* out, const JobOptions& options, const std::vector<PreparedLabel>& labels,
              std::string& error);

}  // namespace labels
