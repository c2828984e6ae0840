#include "storage/local-storage/LocalStorage.h"

#include <sqlite3.h>

#include <cstdio>
#include <utility>

namespace {

// How long a write waits for another process that holds the file locked
// (a second keel on the same data folder) before it fails.
constexpr int kBusyTimeoutMs = 1000;

const char* const kCreateTable = "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY,value TEXT);";

struct Store {
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* clear = nullptr;
    sqlite3_stmt* keys = nullptr;
    sqlite3_stmt* count = nullptr;
    bool initialised = false;
};

Store s_store;

void printLine(const char* text) {
    printf("%s\n", text);
    fflush(stdout);
}

void finalizeStatements() {
    for (sqlite3_stmt** statement :
         {&s_store.select, &s_store.remove, &s_store.insert, &s_store.clear, &s_store.keys, &s_store.count}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
}

void closeStore() {
    finalizeStatements();
    sqlite3_close_v2(s_store.db);
    s_store.db = nullptr;
    s_store.initialised = false;
}

// Explicit lengths: a zero byte is part of the text. The text is not copied:
// every use clears its bindings before it returns.
int bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// Column 0 of the current row as text, whole; false for SQL NULL.
bool readText(sqlite3_stmt* statement, std::string* out) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    if (text == nullptr) {
        return false;
    }
    out->assign(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
    return true;
}

// Runs a statement that returns no rows with its parameters bound. Every
// statement is reset right after its use: one left active would hold the
// implicit transaction open and keep later writes from committing.
bool runWrite(sqlite3_stmt* statement, int bindResult) {
    const int result = bindResult == SQLITE_OK ? sqlite3_step(statement) : bindResult;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return result == SQLITE_DONE;
}

bool prepare(const char* sql, sqlite3_stmt** statement) {
    return sqlite3_prepare_v2(s_store.db, sql, -1, statement, nullptr) == SQLITE_OK;
}

} // namespace

bool localStorageInit(const std::string& fullpath) {
    if (s_store.initialised) {
        return true;
    }
    const std::string path = fullpath.empty() ? ":memory:" : fullpath;
    if (sqlite3_open(path.c_str(), &s_store.db) != SQLITE_OK) {
        printLine("Error initializing DB");
        closeStore();
        return false;
    }
    sqlite3_busy_timeout(s_store.db, kBusyTimeoutMs);

    sqlite3_stmt* create = nullptr;
    const bool created = prepare(kCreateTable, &create) && sqlite3_step(create) == SQLITE_DONE;
    sqlite3_finalize(create);
    if (!created) {
        // Not a database, unreadable, or read-only without the table.
        printLine("Error in CREATE TABLE");
        closeStore();
        return false;
    }

    const bool prepared = prepare("SELECT value FROM data WHERE key=?;", &s_store.select) &&
                          prepare("REPLACE INTO data (key, value) VALUES (?,?);", &s_store.insert) &&
                          prepare("DELETE FROM data WHERE key=?;", &s_store.remove) &&
                          prepare("DELETE FROM data;", &s_store.clear) &&
                          prepare("SELECT key FROM data ORDER BY ROWID ASC;", &s_store.keys) &&
                          prepare("SELECT COUNT(*) FROM data;", &s_store.count);
    if (!prepared) {
        printLine("Error initializing DB");
        closeStore();
        return false;
    }
    s_store.initialised = true;
    return true;
}

void localStorageFree() {
    if (s_store.initialised) {
        closeStore();
    }
}

bool localStorageSetItem(const std::string& key, const std::string& value) {
    bool ok = false;
    if (s_store.initialised) {
        int bound = bindText(s_store.insert, 1, key);
        if (bound == SQLITE_OK) {
            bound = bindText(s_store.insert, 2, value);
        }
        ok = runWrite(s_store.insert, bound);
    }
    if (!ok) {
        printLine("Error in localStorage.setItem()");
    }
    return ok;
}

bool localStorageGetItem(const std::string& key, std::string* outItem) {
    if (!s_store.initialised) {
        printLine("Error in localStorage.getItem()");
        return false;
    }
    sqlite3_stmt* select = s_store.select;
    int result = bindText(select, 1, key);
    if (result == SQLITE_OK) {
        result = sqlite3_step(select);
    }
    bool found = false;
    if (result == SQLITE_ROW) {
        std::string text;
        found = readText(select, &text);
        if (found) {
            *outItem = std::move(text);
        }
    }
    sqlite3_reset(select);
    sqlite3_clear_bindings(select);
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        printLine("Error in localStorage.getItem()");
    }
    return found;
}

bool localStorageRemoveItem(const std::string& key) {
    const bool ok = s_store.initialised && runWrite(s_store.remove, bindText(s_store.remove, 1, key));
    if (!ok) {
        printLine("Error in localStorage.removeItem()");
    }
    return ok;
}

bool localStorageClear() {
    const bool ok = s_store.initialised && runWrite(s_store.clear, SQLITE_OK);
    if (!ok) {
        printLine("Error in localStorage.clear()");
    }
    return ok;
}

bool localStorageGetKey(int index, std::string* outKey) {
    if (index < 0) {
        printLine("Error in input localStorage index Less than zero");
        return false;
    }
    if (!s_store.initialised) {
        printLine("Error in localStorage.key(n)");
        return false;
    }
    sqlite3_stmt* keys = s_store.keys;
    int result = sqlite3_step(keys);
    // Only a row goes on and only the end is "no such key": an error in the
    // middle of the walk is reported as one.
    for (; result == SQLITE_ROW && index > 0; --index) {
        result = sqlite3_step(keys);
    }
    bool found = false;
    if (result == SQLITE_ROW) {
        std::string text;
        found = readText(keys, &text);
        if (found) {
            *outKey = std::move(text);
        }
    }
    sqlite3_reset(keys);
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        printLine("Error in localStorage.key(n)");
    }
    return found;
}

void localStorageGetLength(int& outLength) {
    outLength = 0;
    if (!s_store.initialised) {
        printLine("Error in localStorage.length");
        return;
    }
    const int result = sqlite3_step(s_store.count);
    if (result == SQLITE_ROW) {
        outLength = sqlite3_column_int(s_store.count, 0);
    }
    sqlite3_reset(s_store.count);
    if (result != SQLITE_ROW) {
        printLine("Error in localStorage.length");
    }
}
