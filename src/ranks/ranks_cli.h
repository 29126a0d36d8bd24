#pragma once
// "lexoria --update-lists": Update lists without a display, for scheduled updates. Progress
// goes to standard error, and one line per list (its date and rows, or why it was not updated)
// to standard output as soon as that list is done. Returns 0 when every list was updated, else
// 1 (also when another update of the data folder runs: one line says so). A write refused by a
// file-size limit is reported like any other failed write. Interrupt or
// terminate signals stop it cleanly, leaving the lists held. Runs after start-up has chosen the
// data folder and opened the settings store.
int UpdateListsCommand();
