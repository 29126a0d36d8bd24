#include "controls/launch_url.h"

int LaunchUrl(const std::string&, int) {
    return 0;
}
