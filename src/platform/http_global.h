#pragma once
// Process-wide set-up of the HTTP client; start-up calls it once before any fetch.
bool HttpGlobalInit();
void HttpGlobalCleanup();
