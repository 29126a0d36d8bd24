#pragma once
// Small lists in the real formats, made by the tests themselves.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// "rank,domain" lines with CRLF ends: rank i for "site<i>.example" unless named in extra
// (which replace those ranks).
std::string TrancoCsv(int rows, const std::vector<std::pair<int, std::string>>& extra = {});
// The Majestic Million header and rows: rank i, "site<i>.example", subnets 1000000 - i,
// IPs 2000000 - i, unless named in extra.
std::string MajesticCsv(int rows, const std::vector<std::pair<int, std::string>>& extra = {});
std::string MajesticHeader();

// A zip file (deflated entries) made with libzip.
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries);
// Sets the uncompressed size of the zip's first entry, in the local and the central header.
void PatchUncompressedSize(std::string& zip, uint32_t size);

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);
