#pragma once
#include "platform/property_page.h"

// The about tab ("More").
class CAbout : public CPropertyPage {
    Q_OBJECT
public:
    CAbout();
};
