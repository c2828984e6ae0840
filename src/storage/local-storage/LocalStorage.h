#pragma once

// The scripts' key-value store: one SQLite database with the table
// "data(key TEXT PRIMARY KEY,value TEXT)" over one process-wide connection
// and statements prepared once per localStorageInit. Keys and values are
// stored whole, zero bytes included. Failures print one line on standard
// output and come back as the results below. Main thread only.

#include <string>

// Opens the database at `fullpath` (":memory:" when empty) unless it is
// open already. False when it cannot be opened or prepared: the store then
// stays closed, every operation fails with its message, and the next call
// tries again.
bool localStorageInit(const std::string& fullpath);
// Closes the database when it is open.
void localStorageFree();

// Stores `value` under `key`, replacing an existing entry (the key then
// moves to the end of the key order). True once the write is committed.
bool localStorageSetItem(const std::string& key, const std::string& value);
// True with the stored text in *outItem when the key exists; false when it
// does not or on error (*outItem untouched).
bool localStorageGetItem(const std::string& key, std::string* outItem);
// Removing a missing key is no error. True on success.
bool localStorageRemoveItem(const std::string& key);
// Removes every entry. True on success.
bool localStorageClear();
// The index-th key (from 0) in insertion order. True with the key in
// *outKey; false, leaving it untouched, for a negative index, an index past
// the last key, or an error.
bool localStorageGetKey(int index, std::string* outKey);
// The number of entries, or 0 on error.
void localStorageGetLength(int& outLength);
