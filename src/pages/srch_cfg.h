#pragma once
#include "platform/property_page.h"

// The options tab.
class CSrchCfg : public CPropertyPage {
    Q_OBJECT
public:
    CSrchCfg();
};
