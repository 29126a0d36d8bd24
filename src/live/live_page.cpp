#include "live/live_page.h"

#include "resources/dialog_200.h"

CLivePage::CLivePage() : CPropertyPage(DialogTemplate200()) {}

CLivePage::~CLivePage() = default;

bool CLivePage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    return true;
}
