#pragma once
// Removes HTML tags in place: outside a tag "<" starts a tag and is dropped, other bytes stay;
// inside a tag everything up to and including ">" is dropped. Entities are not decoded and a
// ">" outside a tag stays. Each call starts outside a tag and keeps no state, so any thread
// may call it. Linear in the length of the text.
#include <string>

void StripTags(std::string& text);
