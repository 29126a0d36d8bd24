#include "ranks/ranks_page.h"

#include "resources/dialog_201.h"

CRanksPage::CRanksPage() : CPropertyPage(DialogTemplate201()) {}

CRanksPage::~CRanksPage() = default;

bool CRanksPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    return true;
}
