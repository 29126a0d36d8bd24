#pragma once
// "lexoria --update-lists": Update lists without a display, for scheduled updates. Progress
// goes to standard error, then one line per list (its date and rows, or why it was not
// updated) to standard output. Returns 0 when every list was updated, else 1. Interrupt or
// terminate signals stop it cleanly, leaving the lists held. Runs after start-up has chosen the
// data folder and opened the settings store.
int UpdateListsCommand();
