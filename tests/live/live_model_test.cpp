// The Live list's model: a sorted list stays in order after every batch, by any column and
// either way, and a row held by the view (selection, current row) stays on its keyword.
#include "live/live_model.h"

#include <QPersistentModelIndex>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using Strings = std::vector<std::string>;

namespace {

Strings Keywords(const CLiveFilterProxy& proxy) {
    Strings out;
    for (int i = 0; i < proxy.rowCount(); ++i)
        out.push_back(proxy.index(i, kColKeyword).data().toString().toStdString());
    return out;
}

// Batches whose rows fall before, between and after the rows in place, with keywords that
// come again from another source at a better position (so their sources and position change).
std::vector<std::vector<CLiveModel::CAnswer>> Batches() {
    return {
        {{0, {"m seo", "c seo", "x seo"}, "seo"}},
        {{1, {"a seo", "M Seo", "k seo"}, "seo a"}, {0, {"z seo", "b seo"}, "seo b"}},
        {{2, {"x seo", "d seo"}, "seo c"}},
        {{1, {"c seo", "n seo", "C seo"}, "seo d"}, {2, {"m seo"}, "seo e"}},
    };
}

} // namespace

TEST(LiveModel, ASortedListIsInOrderAfterEveryBatch) {
    for (const int column : {kColKeyword, kColSources, kColPosition, kColQuery, kColNew}) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(testing::Message() << "column " << column << ", order " << order);
            CLiveModel model;
            model.SetSourceNames({"Google", "Bing", "Amazon"});
            model.Reset(nullptr);
            CLiveFilterProxy proxy;
            proxy.setSourceModel(&model);
            proxy.setDynamicSortFilter(false);
            proxy.sort(column, order);
            // What a full sort of the same rows gives.
            CLiveModel whole;
            whole.SetSourceNames(model.SourceNames());
            CLiveFilterProxy wholeProxy;
            wholeProxy.setSourceModel(&whole);
            std::vector<CLiveModel::CAnswer> sofar;
            for (const auto& batch : Batches()) {
                model.AddAnswers(batch);
                sofar.insert(sofar.end(), batch.begin(), batch.end());
                whole.Reset(nullptr);
                whole.AddAnswers(sofar);
                wholeProxy.sort(column, order);
                EXPECT_EQ(Keywords(proxy), Keywords(wholeProxy));
            }
        }
    }
}

TEST(LiveModel, AHeldRowStaysOnItsKeywordThroughABatch) {
    CLiveModel model;
    model.SetSourceNames({"Google", "Bing"});
    model.Reset(nullptr);
    CLiveFilterProxy proxy;
    proxy.setSourceModel(&model);
    proxy.setDynamicSortFilter(false);
    proxy.sort(kColKeyword);
    model.AddAnswers({{0, {"m seo", "c seo", "x seo"}, "seo"}});
    const QPersistentModelIndex held = proxy.index(1, kColQuery); // "m seo"
    ASSERT_EQ(proxy.index(1, kColKeyword).data().toString(), QStringLiteral("m seo"));
    model.AddAnswers({{1, {"a seo", "b seo", "n seo"}, "seo a"}});
    ASSERT_TRUE(held.isValid());
    EXPECT_EQ(held.row(), 3);
    EXPECT_EQ(held.column(), kColQuery);
    EXPECT_EQ(proxy.index(held.row(), kColKeyword).data().toString(), QStringLiteral("m seo"));
    // Back to the order the rows came in.
    proxy.sort(-1);
    EXPECT_EQ(Keywords(proxy), (Strings{"m seo", "c seo", "x seo", "a seo", "b seo", "n seo"}));
    EXPECT_EQ(held.row(), 0);
}

// The last column says what changed since the previous run, in words a screen reader hears
// too; Restore shows a kept list again in the current order.
TEST(LiveModel, TheChangeColumnAndRestore) {
    CLiveModel model;
    model.SetSourceNames({"A"});
    const std::vector<std::string> previous = {"old one", "kept"};
    model.Reset(&previous);
    model.AddAnswer(0, {"kept", "fresh"}, "q");
    model.SetShowGone(true);
    EXPECT_EQ(model.headerData(kColNew, Qt::Horizontal, Qt::DisplayRole).toString(), "Change");
    const struct {
        int row;
        const char* keyword;
        const char* change;
    } rows[] = {{0, "kept", ""}, {1, "fresh", "new"}, {2, "old one", "gone"}};
    ASSERT_EQ(model.rowCount(), 3);
    for (const auto& r : rows) {
        const QModelIndex cell = model.index(r.row, kColNew);
        EXPECT_EQ(model.index(r.row, kColKeyword).data().toString(), r.keyword);
        EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), r.change) << r.keyword;
        EXPECT_EQ(cell.data(Qt::AccessibleTextRole).toString(), r.change) << r.keyword;
    }

    const CLiveMerge kept = model.Merge();
    model.sort(kColKeyword, Qt::AscendingOrder);
    model.Reset(nullptr);
    model.AddAnswer(0, {"zzz", "other"}, "r");
    model.Restore(kept);
    ASSERT_EQ(model.rowCount(), 3);
    const std::string want[] = {"fresh", "kept", "old one"}; // sorted, gone rows shown
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(model.index(i, kColKeyword).data().toString().toStdString(), want[i]);
    EXPECT_TRUE(model.IsGoneRow(2));
    EXPECT_EQ(model.Merge().NewCount(), 1u);
}
