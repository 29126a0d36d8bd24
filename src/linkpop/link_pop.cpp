#include "linkpop/link_pop.h"

#include "resources/dialog_136.h"

CLinkPop::CLinkPop() : CPropertyPage(DialogTemplate136()) {}
