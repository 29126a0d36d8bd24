#pragma once
#include "platform/property_page.h"

// The link popularity tab.
class CLinkPop : public CPropertyPage {
    Q_OBJECT
public:
    CLinkPop();
};
