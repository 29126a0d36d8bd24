#include "kpad/my_words.h"

#include "resources/dialog_131.h"

CMyWords::CMyWords() : CPropertyPage(DialogTemplate131()) {}

void CMyWords::AddWord(const std::string&) {}
