#include "bench/keyed/Engines.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "keyed/Keyed.h"
#include "keyed/MappedFile.h"
#include "keyed/Page.h"
#include "keyed/PageStack.h"

#ifdef QEL_HAVE_BDB
#include <db.h>
#endif
#ifdef QEL_HAVE_SQLITE
#include <sqlite3.h>
#endif
#ifdef QEL_HAVE_LMDB
#include <lmdb.h>
#endif

namespace bench {
namespace {

// The page cache every peer gets: what the kit's page stack may grow to.
constexpr std::size_t kCacheBytes = std::size_t(keyed::detail::kMaxPageStackSlots) * sizeof(keyed::Page);
// The address space a peer may map its file with: the kit's bound for its
// data file.
constexpr std::uint64_t kMapBytes = keyed::detail::kMappedBytes;

// Whole units of 1048576 bytes, the rest dropped: 1572864 bytes give "1 MB".
std::string Mb(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// Ends the process with status 1 without closing the engine. The code is the library's own where
// the caller has one, 0 or a record number otherwise.
[[noreturn]] void Die(const char* what, int code) {
  std::fprintf(stderr, "%s failed (%d)\n", what, code);
  std::exit(1);
}

// The kit reports the outcome of a call in keyed::StatusOk, so Find and Scan must read it before
// they make another kit call.
class KitEngine : public Engine {
 public:
  const char* Name() const override { return "keyed kit"; }
  // The kit has one way only: it syncs at every flush, and an added record
  // is a store into the data file's shared mapping, which outlives the
  // program's death.
  std::string Settings(Durability) const override {
    return "page stack up to " + Mb(kCacheBytes) + "; data file mapped (" + Mb(kMapBytes) +
           "); FlushIndex+FlushFile sync at commit; each AddRec durable at once";
  }
  void Open(const std::string& dir, Durability) override {
    keyed::InitKit();
    keyed::MakeIndex(index_, dir + "/b.ix", 20, 0);
    keyed::MakeFile(data_, dir + "/b.dat", kRecordSize);
  }
  void Insert(std::string_view key, std::int32_t record) override {
    // The member string keeps its buffer from call to call, which spares an allocation for each
    // key.
    key_.assign(key);
    keyed::AddKey(index_, record, key_);
  }
  void Commit() override {
    keyed::FlushIndex(index_);
    keyed::FlushFile(data_);
  }
  bool Find(std::string_view key, std::int32_t* record) override {
    key_.assign(key);
    keyed::FindKey(index_, *record, key_);
    return keyed::StatusOk;
  }
  long long Scan() override {
    long long n = 0;
    std::int32_t record = 0;
    std::string key;
    keyed::ResetKeyCursor(index_);
    // The call that finds no further entry clears StatusOk and is not counted, so an empty index
    // gives 0.
    for (keyed::NextKey(index_, record, key); keyed::StatusOk; keyed::NextKey(index_, record, key)) ++n;
    return n;
  }
  std::int32_t AddRecord(const void* record) override {
    std::int32_t n = 0;
    keyed::AddRec(data_, n, record);
    return n;
  }
  void GetRecord(std::int32_t number, void* record) override { keyed::GetRec(data_, number, record); }
  void Close() override {
    keyed::CloseIndex(index_);
    keyed::CloseFile(data_);
  }

 private:
  keyed::IndexFile index_;
  keyed::DataFile data_;
  std::string key_;  // the caller's key variable
};

#ifdef QEL_HAVE_BDB
// Keys in a B-tree, records in a queue (fixed-length records by number,
// what Berkeley DB offers for them), both in one environment whose cache
// is the kit's bound.
class BdbEngine : public Engine {
 public:
  const char* Name() const override { return "Berkeley DB"; }
  std::string Settings(Durability durability) const override {
    std::string s = "DB_BTREE keys, DB_QUEUE records (re_len " + std::to_string(kRecordSize) +
                    "); one private environment, cache " + Mb(kCacheBytes) + "; ";
    if (durability == Durability::kEachRecord) {
      return s + "transactions (DB_INIT_TXN, DB_TXN_WRITE_NOSYNC), each AddRec auto-committed";
    }
    return s + "DB->sync at commit (writes and syncs)";
  }
  void Open(const std::string& dir, Durability durability) override {
    int rc = db_env_create(&env_, 0);
    if (rc != 0) Die("db_env_create", rc);
    // The cache size has to be set before the environment is opened. The arguments are 0 whole
    // gigabytes, the bytes beyond them, and one cache region.
    env_->set_cachesize(env_, 0, static_cast<u_int32_t>(kCacheBytes), 1);
    u_int32_t flags = DB_CREATE | DB_PRIVATE | DB_INIT_MPOOL;
    const bool transactions = durability == Durability::kEachRecord;
    if (transactions) {
      flags |= DB_INIT_TXN | DB_INIT_LOG | DB_INIT_LOCK;
      // A commit then hands its log records to the system without a sync: they outlive the
      // program's death, though not necessarily the system's.
      env_->set_flags(env_, DB_TXN_WRITE_NOSYNC, 1);
    }
    rc = env_->open(env_, dir.c_str(), flags, 0644);
    if (rc != 0) Die("bdb env open", rc);
    // With auto-commit, each put that passes a null transaction becomes a transaction of its own,
    // which is why the calls below can pass nullptr at every durability.
    const u_int32_t open = DB_CREATE | (transactions ? DB_AUTO_COMMIT : 0);
    OpenDb(&keys_, "b.bdb", DB_BTREE, open);
    OpenDb(&records_, "r.bdb", DB_QUEUE, open);
  }
  void Insert(std::string_view key, std::int32_t record) override {
    DBT k = Dbt(key.data(), key.size()), v = Dbt(&record, sizeof record);
    // A key already there keeps its first record number and is no failure. The SQLite and LMDB
    // adapters treat duplicates the same way.
    const int rc = keys_->put(keys_, nullptr, &k, &v, DB_NOOVERWRITE);
    if (rc != 0 && rc != DB_KEYEXIST) Die("bdb put", rc);
  }
  void Commit() override {
    keys_->sync(keys_, 0);
    records_->sync(records_, 0);
  }
  bool Find(std::string_view key, std::int32_t* record) override {
    DBT k = Dbt(key.data(), key.size()), v = Dbt(record, sizeof *record);
    v.ulen = sizeof *record;
    // The library writes the number straight into the caller's variable, at most ulen bytes,
    // instead of returning a pointer to memory of its own.
    v.flags = DB_DBT_USERMEM;
    return keys_->get(keys_, nullptr, &k, &v, 0) == 0;
  }
  long long Scan() override {
    DBC* cursor = nullptr;
    keys_->cursor(keys_, nullptr, &cursor, 0);
    // Left zeroed, these receive pointers into the library's memory, so the scan allocates nothing
    // here. DB_NEXT on a new cursor starts at the first key.
    DBT k{}, v{};
    long long n = 0;
    while (cursor->get(cursor, &k, &v, DB_NEXT) == 0) ++n;
    cursor->close(cursor);
    return n;
  }
  std::int32_t AddRecord(const void* record) override {
    db_recno_t recno = 0;
    DBT k = Dbt(&recno, sizeof recno), v = Dbt(record, kRecordSize);
    k.ulen = sizeof recno;
    // DB_APPEND chooses the record number and returns it through the key, so the key needs user
    // memory for it to land in recno. Numbers start at 1 in a new queue.
    k.flags = DB_DBT_USERMEM;
    const int rc = records_->put(records_, nullptr, &k, &v, DB_APPEND);
    if (rc != 0) Die("bdb append", rc);
    return static_cast<std::int32_t>(recno);
  }
  void GetRecord(std::int32_t number, void* record) override {
    db_recno_t recno = static_cast<db_recno_t>(number);
    DBT k = Dbt(&recno, sizeof recno), v = Dbt(record, kRecordSize);
    v.ulen = kRecordSize;
    v.flags = DB_DBT_USERMEM;
    const int rc = records_->get(records_, nullptr, &k, &v, 0);
    if (rc != 0) Die("bdb get", rc);
  }
  void Close() override {
    // Both databases must be closed before the environment they were opened in.
    keys_->close(keys_, 0);
    records_->close(records_, 0);
    env_->close(env_, 0);
  }

 private:
  // Berkeley DB expects unused DBT fields to be zero, hence the d{}. The cast is needed because
  // one data pointer serves for both input and output.
  static DBT Dbt(const void* data, std::size_t size) {
    DBT d{};
    d.data = const_cast<void*>(data);
    d.size = static_cast<u_int32_t>(size);
    return d;
  }
  void OpenDb(DB** db, const char* file, DBTYPE type, u_int32_t flags) {
    int rc = db_create(db, env_, 0);
    if (rc != 0) Die("db_create", rc);
    // The record length must be set before the open that creates the queue; all records of a queue
    // have this one length.
    if (type == DB_QUEUE) (*db)->set_re_len(*db, kRecordSize);
    rc = (*db)->open(*db, nullptr, file, nullptr, type, flags, 0644);  // a new directory each run
    if (rc != 0) Die("bdb open", rc);
  }
  DB_ENV* env_ = nullptr;
  DB* keys_ = nullptr;
  DB* records_ = nullptr;
};
#endif

#ifdef QEL_HAVE_SQLITE
// Statements are prepared once in Open and reused: each use binds, steps and then resets, since a
// statement must be reset before it can be bound again. Blobs are bound as SQLITE_STATIC, without
// a copy, so the caller's bytes must stay in place until the step is done.
class SqliteEngine : public Engine {
 public:
  const char* Name() const override { return "SQLite"; }
  std::string Settings(Durability durability) const override {
    std::string s = Pragmas(durability) + " (mmap_size in force: " + Mb(MmapSizeInForce()) + ");";
    if (durability == Durability::kEachRecord) s += " each AddRec its own transaction;";
    return s + " WITHOUT ROWID key table, INTEGER PRIMARY KEY records";
  }
  void Open(const std::string& dir, Durability durability) override {
    if (sqlite3_open((dir + "/b.sqlite").c_str(), &db_) != SQLITE_OK) Die("sqlite open", 0);
    Exec(Pragmas(durability).c_str());
    // For kEachRecord no transaction is opened, so SQLite commits each statement by itself and
    // Commit has nothing to do.
    inTransactions_ = durability != Durability::kEachRecord;
    // WITHOUT ROWID stores the rows in the tree of the primary key itself, so a lookup goes down
    // one tree and not an index and then a table. Blobs compare byte by byte.
    Exec("CREATE TABLE keys(k BLOB PRIMARY KEY, r INTEGER) WITHOUT ROWID;");
    Exec("CREATE TABLE recs(n INTEGER PRIMARY KEY, body BLOB);");
    insert_ = Prepare("INSERT OR IGNORE INTO keys VALUES(?, ?)");
    find_ = Prepare("SELECT r FROM keys WHERE k = ?");
    scan_ = Prepare("SELECT k, r FROM keys ORDER BY k");
    add_ = Prepare("INSERT INTO recs(body) VALUES(?)");
    get_ = Prepare("SELECT body FROM recs WHERE n = ?");
    if (inTransactions_) Exec("BEGIN");
  }
  void Insert(std::string_view key, std::int32_t record) override {
    sqlite3_bind_blob(insert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(insert_, 2, record);
    if (sqlite3_step(insert_) != SQLITE_DONE) Die("sqlite insert", 0);
    sqlite3_reset(insert_);
  }
  void Commit() override {
    if (!inTransactions_) return;
    Exec("COMMIT");
    // The next transaction starts at once, so that one is open whenever Insert, AddRecord or Close
    // runs.
    Exec("BEGIN");
  }
  bool Find(std::string_view key, std::int32_t* record) override {
    sqlite3_bind_blob(find_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const bool found = sqlite3_step(find_) == SQLITE_ROW;
    if (found) *record = sqlite3_column_int(find_, 0);
    sqlite3_reset(find_);
    return found;
  }
  long long Scan() override {
    long long n = 0;
    while (sqlite3_step(scan_) == SQLITE_ROW) ++n;
    sqlite3_reset(scan_);
    return n;
  }
  std::int32_t AddRecord(const void* record) override {
    sqlite3_bind_blob(add_, 1, record, kRecordSize, SQLITE_STATIC);
    if (sqlite3_step(add_) != SQLITE_DONE) Die("sqlite add", 0);
    sqlite3_reset(add_);
    // An INTEGER PRIMARY KEY column is the rowid, so this is the n that GetRecord looks up; an
    // empty table starts at 1.
    return static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_));
  }
  void GetRecord(std::int32_t number, void* record) override {
    sqlite3_bind_int(get_, 1, number);
    if (sqlite3_step(get_) != SQLITE_ROW) Die("sqlite get", number);
    // The column pointer is valid only until the statement is stepped or reset, so the copy must
    // come before the reset.
    std::memcpy(record, sqlite3_column_blob(get_, 0), kRecordSize);
    sqlite3_reset(get_);
  }
  void Close() override {
    if (inTransactions_) Exec("COMMIT");
    // Every statement must be finalized first: sqlite3_close refuses to close a connection that
    // still has some.
    for (sqlite3_stmt* s : {insert_, find_, scan_, add_, get_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

 private:
  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
      std::exit(1);
    }
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) Die(sql, 0);
    return s;
  }
  // Memory-mapped reads up to the kit's mapping (SQLite caps the size at
  // its build's limit), the page cache at the kit's bound, the file its
  // own: no journal, no lock taken per transaction.
  static std::string Pragmas(Durability durability) {
    // A negative cache_size counts KiB and not pages, hence the minus sign and the division by
    // 1024.
    return std::string("PRAGMA journal_mode=OFF; PRAGMA synchronous=") +
           (durability == Durability::kSyncAtCommit ? "FULL" : "OFF") +
           "; PRAGMA locking_mode=EXCLUSIVE; PRAGMA mmap_size=" + std::to_string(kMapBytes) +
           "; PRAGMA cache_size=-" + std::to_string(kCacheBytes / 1024) + ";";
  }
  // What SQLite takes of the mmap_size asked for: it caps it at its
  // build's limit. Read off a database file of its own (a temporary
  // database maps nothing).
  static std::uint64_t MmapSizeInForce() {
    char path[] = "/tmp/qel-keyed-bench-mmap-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    // mkstemp is used only for a unique name; SQLite opens the path itself.
    close(fd);
    sqlite3* db = nullptr;
    std::uint64_t size = 0;
    if (sqlite3_open(path, &db) == SQLITE_OK) {
      sqlite3_stmt* s = nullptr;
      const std::string sql = "PRAGMA mmap_size=" + std::to_string(kMapBytes);
      sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        size = static_cast<std::uint64_t>(sqlite3_column_int64(s, 0));
      }
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    unlink(path);
    return size;
  }
  bool inTransactions_ = true;  // one open transaction, committed by Commit
  sqlite3* db_ = nullptr;
  sqlite3_stmt *insert_ = nullptr, *find_ = nullptr, *scan_ = nullptr, *add_ = nullptr, *get_ = nullptr;
};
#endif

#ifdef QEL_HAVE_LMDB
// One write transaction is open from Open to Close, replaced at each Commit. Find, Scan and
// GetRecord read through it too, and so see entries that are not committed yet.
class LmdbEngine : public Engine {
 public:
  const char* Name() const override { return "LMDB"; }
  std::string Settings(Durability durability) const override {
    std::string s = "map " + Mb(kMapSize) + ", ";
    if (durability == Durability::kSyncAtCommit) return s + "syncs at commit (no MDB_NOSYNC)";
    s += "MDB_NOSYNC";
    if (durability == Durability::kEachRecord) s += ", each AddRec its own transaction";
    return s;
  }
  void Open(const std::string& dir, Durability durability) override {
    eachRecord_ = durability == Durability::kEachRecord;
    Check(mdb_env_create(&env_), "env");
    Check(mdb_env_set_mapsize(env_, kMapSize), "mapsize");
    // Named databases need this limit, one each for keys and recs; like the map size, it is set
    // before the environment is opened.
    Check(mdb_env_set_maxdbs(env_, 2), "maxdbs");
    Check(mdb_env_open(env_, dir.c_str(), durability == Durability::kSyncAtCommit ? 0 : MDB_NOSYNC, 0644),
          "env open");
    Check(mdb_txn_begin(env_, nullptr, 0, &txn_), "txn");
    // The handles opened in this first transaction stay valid for later ones once it is committed.
    Check(mdb_dbi_open(txn_, "keys", MDB_CREATE, &keys_), "dbi keys");
    Check(mdb_dbi_open(txn_, "recs", MDB_CREATE | MDB_INTEGERKEY, &recs_), "dbi recs");
  }
  void Insert(std::string_view key, std::int32_t record) override {
    MDB_val k{key.size(), const_cast<char*>(key.data())}, v{sizeof record, &record};
    const int rc = mdb_put(txn_, keys_, &k, &v, MDB_NOOVERWRITE);
    if (rc != 0 && rc != MDB_KEYEXIST) Check(rc, "put");
  }
  void Commit() override {
    Check(mdb_txn_commit(txn_), "commit");
    // The commit frees the old transaction even if it fails, so a new one must replace it before
    // any other call.
    Check(mdb_txn_begin(env_, nullptr, 0, &txn_), "txn");
  }
  bool Find(std::string_view key, std::int32_t* record) override {
    MDB_val k{key.size(), const_cast<char*>(key.data())}, v{};
    if (mdb_get(txn_, keys_, &k, &v) != 0) return false;
    // The value lies in the map and may not be aligned for an int, and later writes can invalidate
    // it, so it is copied out.
    std::memcpy(record, v.mv_data, sizeof *record);
    return true;
  }
  long long Scan() override {
    MDB_cursor* cursor = nullptr;
    Check(mdb_cursor_open(txn_, keys_, &cursor), "cursor");
    MDB_val k{}, v{};
    long long n = 0;
    // On an empty table MDB_FIRST already returns MDB_NOTFOUND, and the count is 0.
    for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0; rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) ++n;
    mdb_cursor_close(cursor);
    return n;
  }
  std::int32_t AddRecord(const void* record) override {
    // MDB_INTEGERKEY wants keys of a native integer size, here size_t, and MDB_APPEND wants them
    // in rising order. The counter gives 1, 2, 3 and so on, and presumes that recs starts empty.
    std::size_t number = ++lastRecord_;
    MDB_val k{sizeof number, &number}, v{kRecordSize, const_cast<void*>(record)};
    Check(mdb_put(txn_, recs_, &k, &v, MDB_APPEND), "append");
    if (eachRecord_) Commit();
    return static_cast<std::int32_t>(number);
  }
  void GetRecord(std::int32_t number, void* record) override {
    // Widened to the size_t that AddRecord stored: keys of an MDB_INTEGERKEY database must all
    // have one size.
    std::size_t n = static_cast<std::size_t>(number);
    MDB_val k{sizeof n, &n}, v{};
    Check(mdb_get(txn_, recs_, &k, &v), "get");
    std::memcpy(record, v.mv_data, kRecordSize);
  }
  void Close() override {
    Check(mdb_txn_commit(txn_), "commit");
    mdb_env_close(env_);
  }

 private:
  // 4 GiB, shown as "4096 MB". The cast comes before the shift, as 4 << 30 does not fit an int.
  // Writes beyond the map size fail and end the run through Check.
  static constexpr std::size_t kMapSize = std::size_t(4) << 30;
  static void Check(int rc, const char* what) {
    if (rc != 0) Die(what, rc);
  }
  bool eachRecord_ = false;
  MDB_env* env_ = nullptr;
  MDB_txn* txn_ = nullptr;
  MDB_dbi keys_ = 0, recs_ = 0;
  std::size_t lastRecord_ = 0;
};
#endif

}  // namespace

// The kit comes first in every build. Creating an engine opens nothing: files and handles come
// with its Open.
std::vector<std::unique_ptr<Engine>> AllEngines() {
  std::vector<std::unique_ptr<Engine>> all;
  all.push_back(std::make_unique<KitEngine>());
#ifdef QEL_HAVE_BDB
  all.push_back(std::make_unique<BdbEngine>());
#endif
#ifdef QEL_HAVE_SQLITE
  all.push_back(std::make_unique<SqliteEngine>());
#endif
#ifdef QEL_HAVE_LMDB
  all.push_back(std::make_unique<LmdbEngine>());
#endif
  return all;
}

}  // namespace bench
