#pragma once
#include <string>
#include <vector>

// "lexoria --update-lists": Update lists without a display, for scheduled updates. Progress
// goes to standard error, and one line per list (its date and rows, or why it was not updated)
// to standard output as soon as that list is done. Returns 0 when every list was updated, else
// 1 (also when another update of the data folder runs: one line says so). A write refused by a
// file-size limit is reported like any other failed write. Interrupt or
// terminate signals stop it cleanly, leaving the lists held. Runs after start-up has chosen the
// data folder and opened the settings store.
// args: nothing, or one comma list of the lists to fetch ("tranco,crux"; see ParseListNames);
// without it the settings' [Ranks] Lists choose. A name that is no list ends it with status 2.
int UpdateListsCommand(const std::vector<std::string>& args = {});

// "lexoria --ranks SITE... [--csv FILE|-] [--history]": the sites looked up in the lists held,
// without a display. The tab's columns go to standard output as tab-separated lines, or as the
// tab's CSV export to FILE ("-": standard output); --history writes one row per site, list and
// list date instead. Returns 0, 1 when no list is held or the database cannot be read or the
// file written, 2 on bad arguments (one line on standard error says which).
int RanksCommand(const std::vector<std::string>& args);
