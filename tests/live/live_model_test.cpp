// The Live list's model: a sorted list stays in order after every batch, by any column and
// either way, and a row held by the view (selection, current row) stays on its keyword.
#include "live/live_model.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QTableView>
#include <gtest/gtest.h>

#include <algorithm>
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

// A list kept without figures (a stopped run's) comes back without the figures of the list
// shown before it, even sorted by them.
TEST(LiveModel, ARestoredListHasNoOtherListsFigures) {
    CLiveModel model;
    model.SetSourceNames({"A"});
    model.Reset(nullptr);
    model.AddAnswer(0, {"stopped one", "stopped two"}, "q");
    const CLiveMerge kept = model.Merge();

    CLiveResult finished;
    finished.rows = {CLiveRow{"seo tools", 1, 1, "seo", false},
                     CLiveRow{"seo audit", 1, 2, "seo", false}};
    finished.insight = {{"tools", 1.5, "SEO tools", 1200, ""}, {"other", 0.5, "", 7, ""}};
    finished.monthly = {{1000, 1200}, {std::nullopt, 7}};
    model.LoadResult(finished);
    ASSERT_EQ(model.index(0, kColGroup).data().toString(), "tools");

    for (const int column : {-1, int{kColGroup}, int{kColScore}, int{kColViews}}) {
        SCOPED_TRACE(testing::Message() << "sorted by column " << column);
        model.sort(column, Qt::DescendingOrder);
        model.Restore(kept);
        ASSERT_EQ(model.rowCount(), 2);
        for (int i = 0; i < 2; ++i) {
            for (const int c : {kColGroup, kColScore, kColViews})
                EXPECT_EQ(model.index(i, c).data().toString().toStdString(), "")
                    << "row " << i << " col " << c;
            EXPECT_TRUE(model.MonthsAt(i).empty());
            EXPECT_TRUE(model.index(i, kColTrend).data(kLiveMonthsRole).toList().isEmpty());
        }
        model.LoadResult(finished);
    }
}

namespace {

// Every warning Qt's model checker gives while a test drives the proxy.
struct CModelChecker {
    explicit CModelChecker(QAbstractItemModel* model)
        : m_tester(model, QAbstractItemModelTester::FailureReportingMode::Warning) {
        Warnings().clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type != QtDebugMsg && type != QtInfoMsg)
                    Warnings().push_back(text.toStdString());
            });
    }
    ~CModelChecker() { qInstallMessageHandler(m_previous); }
    static Strings& Warnings() {
        static Strings w;
        return w;
    }
    QAbstractItemModelTester m_tester;
    QtMessageHandler m_previous = nullptr;
};

// The list's order worked out apart from the model: by the keyword with ASCII letters folded
// (bytes compared unsigned), lower case first on a tie, then as the rows came.
Strings ByKeyword(Strings arrived, bool descending) {
    const auto fold = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return s;
    };
    std::stable_sort(arrived.begin(), arrived.end(),
                     [&](const std::string& a, const std::string& b) {
                         const std::string fa = fold(a), fb = fold(b);
                         if (fa != fb)
                             return descending ? fb < fa : fa < fb;
                         return descending ? a < b : b < a;
                     });
    return arrived;
}

struct CLiveList {
    CLiveList() {
        model.SetSourceNames({"Google", "Bing", "Amazon"});
        model.Reset(nullptr);
        proxy.setSourceModel(&model);
    }
    CLiveModel model;
    CLiveFilterProxy proxy;
};

} // namespace

// Batches that fall before, after and between the rows in place, empty ones, texts that share
// their first eight bytes or more, one a prefix of another, and bytes beyond ASCII: after each
// batch the list is what a sort of everything so far by the rule above gives.
TEST(LiveModel, EachBatchIsMergedIntoTheSortedList) {
    const std::vector<Strings> batches = {
        {"m seo", "k seo"},
        {"x seo", "z seo"}, // all after
        {"a seo", "b seo"}, // all before
        {},                 // nothing
        {"m seo"},          // only a known one
        {"keyword tools x", "keyword tools", "keyword", "keyword tools b", "KEYWORD TOOLS C"},
        {"\xc3\xa9t\xc3\xa9 seo", "zz", "\xc3\xa9"}, // past "z" as bytes
        {"keyword toolsa", "l", "c", "y"},           // between
    };
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        CLiveList list;
        CModelChecker checker(&list.proxy);
        list.proxy.sort(kColKeyword, order);
        Strings arrived;
        for (const Strings& batch : batches) {
            list.model.AddAnswers({{0, batch, "seo"}});
            for (const std::string& k : batch)
                if (std::find(arrived.begin(), arrived.end(), k) == arrived.end())
                    arrived.push_back(k);
            EXPECT_EQ(Keywords(list.proxy), ByKeyword(arrived, order == Qt::DescendingOrder));
        }
        EXPECT_EQ(CModelChecker::Warnings(), Strings{});
    }
}

// Rows of one query tie on the query column: they keep the order they came in, batch after
// batch, either way the list is sorted; a query that differs only in case sorts after (before,
// when descending) its lower-case twin.
TEST(LiveModel, RowsThatTieKeepTheirArrivalOrder) {
    const struct {
        Qt::SortOrder order;
        Strings want;
    } cases[] = {
        {Qt::AscendingOrder, {"a1", "a2", "b3", "a3", "b1", "b2", "b4"}},
        {Qt::DescendingOrder, {"b1", "b2", "b4", "a3", "a1", "a2", "b3"}},
    };
    for (const auto& c : cases) {
        CLiveList list;
        list.proxy.sort(kColQuery, c.order);
        list.model.AddAnswers({{0, {"b1", "b2"}, "b"}, {0, {"a1"}, "a"}});
        list.model.AddAnswers({{1, {"a2", "b3"}, "a"}, {1, {"b4"}, "b"}});
        list.model.AddAnswers({{2, {"a3"}, "A"}});
        EXPECT_EQ(Keywords(list.proxy), c.want) << "order " << c.order;
    }
}

// Sorted by keyword, a batch of known keywords only changes their sources: the rows told of
// are the ones whose cells changed, wherever the sort put them.
TEST(LiveModel, ChangedRowsOfASortedListAreTheOnesRepainted) {
    CLiveList list;
    list.proxy.sort(kColKeyword);
    list.model.AddAnswers({{0, {"z seo", "y seo", "b seo", "a seo"}, "seo"}});
    std::vector<std::pair<int, int>> told;
    QObject::connect(&list.proxy, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& tl, const QModelIndex& br) {
                         told.emplace_back(tl.row(), br.row());
                     });
    list.model.AddAnswers({{1, {"z seo"}, "seo"}});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::make_pair(3, 3)); // "z seo", last in the list
    EXPECT_EQ(list.proxy.index(3, kColSources).data().toString(), QStringLiteral("Google; Bing"));
}

// A filter set while rows arrive: new rows it takes appear in their places, the others not at
// all, in a list sorted or not; a row held by a view stays on its keyword; clearing the filter
// shows every row, the held one where it now is.
TEST(LiveModel, AFilterHoldsWhileRowsArrive) {
    for (const int column : {-1, static_cast<int>(kColKeyword)}) {
        SCOPED_TRACE(testing::Message() << "column " << column);
        CLiveList list;
        CModelChecker checker(&list.proxy);
        list.proxy.sort(column);
        list.model.AddAnswers({{0, {"seo tools", "seo", "free seo tools"}, "seo"}});
        list.proxy.SetFilterText("Tools -free");
        ASSERT_EQ(Keywords(list.proxy), Strings{"seo tools"});
        const QPersistentModelIndex held = list.proxy.index(0, kColQuery);
        list.model.AddAnswers({{1, {"a seo tools", "seo jobs", "z tools", "free tools"}, "seo"}});
        const Strings sorted = {"a seo tools", "seo tools", "z tools"};
        const Strings arrived = {"seo tools", "a seo tools", "z tools"};
        EXPECT_EQ(Keywords(list.proxy), column < 0 ? arrived : sorted);
        ASSERT_TRUE(held.isValid());
        EXPECT_EQ(list.proxy.index(held.row(), kColKeyword).data().toString(), "seo tools");
        EXPECT_EQ(held.column(), kColQuery);
        // A batch the filter takes nothing of.
        list.model.AddAnswers({{2, {"seo jobs", "seo course"}, "seo"}});
        EXPECT_EQ(list.proxy.rowCount(), 3);
        list.proxy.SetFilterText("");
        EXPECT_EQ(list.proxy.rowCount(), 8);
        ASSERT_TRUE(held.isValid());
        EXPECT_EQ(list.proxy.index(held.row(), kColKeyword).data().toString(), "seo tools");
        EXPECT_EQ(CModelChecker::Warnings(), Strings{});
    }
}

// The filter's verdicts belong to the rows of one list: a new list is filtered afresh.
TEST(LiveModel, ANewListIsFilteredAfresh) {
    CLiveList list;
    list.proxy.SetFilterText("tools");
    list.model.AddAnswer(0, {"seo tools", "seo"}, "seo");
    ASSERT_EQ(Keywords(list.proxy), Strings{"seo tools"});
    list.model.Reset(nullptr);
    list.model.AddAnswer(0, {"seo", "seo tools"}, "seo");
    EXPECT_EQ(Keywords(list.proxy), Strings{"seo tools"});
}

// In a real view: the selected rows and the current row stay on their keywords through sorted
// batches and a filter; rows the filter hides leave the selection; the headings show with no
// rows at all.
TEST(LiveModel, TheViewKeepsSelectionAndCurrentRow) {
    CLiveList list;
    QTableView view;
    view.setModel(&list.proxy);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(view.model()->headerData(kColKeyword, Qt::Horizontal).toString(), "Keyword");
    list.proxy.sort(kColKeyword);
    list.model.AddAnswers({{0, {"m seo", "c seo", "x seo tools"}, "seo"}});
    QItemSelectionModel* sel = view.selectionModel();
    sel->setCurrentIndex(list.proxy.index(1, kColQuery),
                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    sel->select(list.proxy.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const auto selected = [&] {
        Strings out;
        for (const QModelIndex& i : sel->selectedRows(kColKeyword))
            out.push_back(i.data().toString().toStdString());
        std::sort(out.begin(), out.end());
        return out;
    };
    ASSERT_EQ(selected(), (Strings{"m seo", "x seo tools"}));
    list.model.AddAnswers({{1, {"a seo", "n seo tools", "d seo"}, "seo a"}});
    list.model.AddAnswers({{2, {"z seo", "b seo"}, "seo b"}});
    EXPECT_EQ(selected(), (Strings{"m seo", "x seo tools"}));
    EXPECT_EQ(sel->currentIndex().data().toString(), "seo"); // the query column of "m seo"
    EXPECT_EQ(sel->currentIndex().siblingAtColumn(kColKeyword).data().toString(), "m seo");
    list.proxy.SetFilterText("tools");
    EXPECT_EQ(selected(), Strings{"x seo tools"});
    list.model.AddAnswers({{0, {"b seo tools"}, "seo"}});
    EXPECT_EQ(selected(), Strings{"x seo tools"});
    EXPECT_EQ(sel->selectedRows().size(), 1);
    EXPECT_EQ(sel->selectedRows()[0].row(), 2);
}
