#include "keywords/keyword_page.h"

#include "resources/dialog_105.h"

CKeywordPage::CKeywordPage() : CPropertyPage(DialogTemplate105()) {}

void CKeywordPage::LookUpSelected() {}
