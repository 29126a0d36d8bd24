#include "live/live_map_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kGroupRing = 0.42;
constexpr double kLeafRing = 0.8;
constexpr double kSeedRadius = 0.07;
constexpr double kGroupRadius = 0.035;
constexpr double kLeafMin = 0.008, kLeafMax = 0.03;

} // namespace

CLiveMapLayout LayOutLiveMap(const std::string& seed, std::vector<CLiveMapGroupIn> groups,
                             size_t maxLeaves, size_t maxGroups) {
    CLiveMapLayout out;
    out.nodes.push_back({CLiveMapNode::EKind::Seed, seed, 0, 0, kSeedRadius, -1, -1, 0});
    std::erase_if(groups, [](const CLiveMapGroupIn& g) { return g.leaves.empty(); });
    if (groups.empty())
        return out;
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        return a.leaves.size() > b.leaves.size();
    });
    maxGroups = std::max<size_t>(maxGroups, 2);
    size_t hiddenGroups = 0, hiddenKeywords = 0;
    if (groups.size() > maxGroups) {
        for (size_t i = maxGroups - 1; i < groups.size(); ++i) {
            ++hiddenGroups;
            hiddenKeywords += groups[i].leaves.size();
        }
        groups.resize(maxGroups - 1);
    }
    const size_t spokes = groups.size() + (hiddenGroups ? 1 : 0);

    // Leaves per group: the heaviest first, a fair share of the leaves allowed (at least one
    // each), the share growing with the group.
    size_t total = 0;
    for (const auto& g : groups)
        total += g.leaves.size();
    std::vector<size_t> quota(groups.size());
    const size_t allowed = std::max(maxLeaves, groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        const size_t n = groups[i].leaves.size();
        quota[i] = total <= allowed ? n : std::max<size_t>(1, n * allowed / total);
        // A "+N more" leaf takes a place of its own.
        if (quota[i] < n && quota[i] > 1)
            --quota[i];
    }
    // Each spoke's share of the circle follows the places it needs.
    std::vector<double> need(spokes);
    double needTotal = 0;
    for (size_t i = 0; i < spokes; ++i) {
        const size_t places =
            i < groups.size() ? quota[i] + (quota[i] < groups[i].leaves.size() ? 1 : 0) : 1;
        need[i] = 1.0 + static_cast<double>(places);
        needTotal += need[i];
    }
    double maxWeight = 0;
    for (const auto& g : groups)
        for (const auto& l : g.leaves)
            maxWeight = std::max(maxWeight, l.weight);

    double angle = -std::numbers::pi / 2; // the first group at the top
    for (size_t i = 0; i < spokes; ++i) {
        const double span = 2 * std::numbers::pi * need[i] / needTotal;
        const double mid = angle + span / 2;
        const int groupIndex = static_cast<int>(i);
        const int groupNode = static_cast<int>(out.nodes.size());
        if (i >= groups.size()) {
            out.nodes.push_back({CLiveMapNode::EKind::More,
                                 std::to_string(hiddenGroups) + " more groups",
                                 kGroupRing * std::cos(mid), kGroupRing * std::sin(mid),
                                 kGroupRadius, groupIndex, 0, hiddenKeywords});
            angle += span;
            continue;
        }
        auto& g = groups[i];
        out.nodes.push_back({CLiveMapNode::EKind::Group, g.name, kGroupRing * std::cos(mid),
                             kGroupRing * std::sin(mid), kGroupRadius, groupIndex, 0,
                             g.leaves.size()});
        ++out.groupsShown;
        std::stable_sort(g.leaves.begin(), g.leaves.end(),
                         [](const auto& a, const auto& b) { return a.weight > b.weight; });
        const size_t shown = std::min(quota[i], g.leaves.size());
        const size_t more = g.leaves.size() - shown;
        const size_t places = shown + (more ? 1 : 0);
        // Places spread over the span, kept off its edges.
        for (size_t k = 0; k < places; ++k) {
            const double a = angle + span * (static_cast<double>(k) + 0.5 + 0.25) /
                                         (static_cast<double>(places) + 0.5);
            const double ring = kLeafRing;
            if (k < shown) {
                const auto& leaf = g.leaves[k];
                const double share =
                    maxWeight > 0 ? std::sqrt(std::max(leaf.weight, 0.0) / maxWeight) : 0;
                out.nodes.push_back({CLiveMapNode::EKind::Leaf, leaf.text, ring * std::cos(a),
                                     ring * std::sin(a), kLeafMin + (kLeafMax - kLeafMin) * share,
                                     groupIndex, groupNode, 1});
                ++out.leavesShown;
            } else {
                out.nodes.push_back({CLiveMapNode::EKind::More,
                                     "+" + std::to_string(more) + " more", ring * std::cos(a),
                                     ring * std::sin(a), kLeafMin, groupIndex, groupNode, more});
            }
        }
        angle += span;
    }
    return out;
}
