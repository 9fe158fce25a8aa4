#include "core/database.h"

#include <exception>
#include <mutex>

#include "core/settings_version.h"

namespace folirex {
namespace {

// A server setting holding ";" would end its key early; such a value goes between braces, the
// connection string's own quoting.
std::string ServerValue(const std::string& value) {
  if (value.find(';') == std::string::npos && (value.empty() || value[0] != '{')) return value;
  std::string braced = "{";
  for (char c : value) {
    braced += c;
    if (c == '}') braced += '}';
  }
  return braced + "}";
}

// What the kept path of the file form is kept under: relative settings resolve from the install
// folder.
std::string FileKey(const DatabaseState& db, const HostObjects& host) {
  return host.Server->install_dir() + '\n' + db.DBPath;
}

// The connection string; the file form names `path`, or when that is empty the path DBPath maps
// to, which is then put into `path`.
std::string ConnectionString(const DatabaseState& db, const HostObjects& host, std::string& path) {
  std::string s;
  if (db.DbType == "0") {
    if (path.empty()) path = host.Server->MapPath(db.DBPath).string();
    s = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";";
    // The spaces round the equals signs belong to the text the pages have always built.
    if (!db.DBUser.empty()) s += " User ID = " + db.DBUser + ";";
    if (!db.DBPwd.empty()) s += " Password = " + db.DBPwd + ";";
  } else {
    s = "driver={SQL Server};server=" + ServerValue(db.DBServer) +
        ";database=" + ServerValue(db.DBPath) + ";uid=" + ServerValue(db.DBUser) +
        ";pwd=" + ServerValue(db.DBPwd) + ";";
  }
  return s;
}

}  // namespace

std::string KeptDatabaseFile::Find(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return key == key_ ? path_ : std::string();
}

void KeptDatabaseFile::Keep(const std::string& key, const std::string& path) {
  std::lock_guard lock(mutex_);
  key_ = key;
  path_ = path;
}

void KeptDatabaseFile::Forget(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (key != key_) return;
  key_.clear();
  path_.clear();
}

std::string BuildConnectionString(const DatabaseState& db, const HostObjects& host) {
  std::string path;
  return ConnectionString(db, host, path);
}

bool TryOpenDatabase(DatabaseState& db, const HostObjects& host) {
  const bool file = db.DbType == "0" && db.File != nullptr;
  const std::string key = file ? FileKey(db, host) : std::string();
  std::string path = file ? db.File->Find(key) : std::string();
  // A kept path that no longer opens is forgotten and the setting resolved again, once.
  for (bool kept = !path.empty();; kept = false) {
    try {
      db.Conn = std::make_unique<Connection>();
      db.Rs = std::make_unique<Recordset>();
      db.ConnStr = ConnectionString(db, host, path);
      db.Conn->Open(db.ConnStr);
      if (file && !kept) db.File->Keep(key, path);
      // The settings, classes and templates a page reads come from memory while their version
      // stays the same (a database without the version reads them as before).
      db.Conn->KeepReads(&SettingsReads());
      return true;
    } catch (const std::exception&) {
      CloseDatabase(db);
      db.Conn.reset();  // never opened: nothing holds it yet
      if (!kept) return false;
      db.File->Forget(key);
      path.clear();
    }
  }
}

void OpenDatabase(RequestState& state) {
  if (!TryOpenDatabase(state.db, state.host)) {
    state.host.Response->Redirect("?m=admin_error&errnum=0");
  }
}

void CloseDatabase(DatabaseState& db) noexcept {
  if (db.Rs) {
    db.Rs->Close();
    db.Rs.reset();
  }
  // The connection object stays until the request ends, closed: a page that ends with a message
  // from inside a transaction still has the transaction's guard on its stack, which rolls back
  // (nothing, once closed) through it as the page unwinds.
  if (db.Conn && db.Conn->IsOpen()) {
    db.SqlStatements += db.Conn->statement_count();
    db.Conn->Close();
  }
}

}  // namespace folirex
