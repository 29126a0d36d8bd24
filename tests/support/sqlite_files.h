#pragma once
// Database files as another program (or an older or damaged copy) would leave them, made with
// SQLite's own API, and what a folder holds: to show that a store left a file, and its
// folder, as they were.
#include <map>
#include <string>
#include <vector>

// Runs sql on the database at path (made when missing); a test failure when it cannot.
void RunSqlOn(const std::string& path, const std::string& sql);
// The names in folder, sorted, without "." and "..", nor hidden ones.
std::vector<std::string> FolderNames(const std::string& folder);
// Every file of folder (ending in '/') with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& folder);
