// How every program shows a fatal keyed-file error (the presenter each
// program gives the keyed-file kit at start-up): a beep, the "Keyed File
// Error" window with the code, its text and where the details are, a wait
// for one key, then row 24 cleared for the program's end. The window stays
// on the screen.
#pragma once

#include <string>

namespace toolkit {

// `text` follows the code (": " and the code's text, or empty);
// `errorFileWritten` tells whether KEYFILE.ERR holds the details.
void ShowKeyedFileError(int code, const std::string& text, bool errorFileWritten);

}  // namespace toolkit
