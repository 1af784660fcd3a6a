/*
 * Checks the list interface TZvList over its linked and its contiguous storage. Iterators are heap
 * objects handed out through a pointer slot, and IteratorHolder owns them so that they are deleted
 * on every way out of a scope. A typed suite runs the shared behaviour on both storages through
 * the interface, while separate tests cover where they differ: sorting, operations at the front,
 * and what happens to an iterator after a change. The last tests count the deletions made by the
 * holder and check that misuse ends the process with a message.
 */
#include "core/foundation/TZvLinkList.h"
#include "core/foundation/TZvList.h"
#include "core/foundation/TZvVectorList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace VO50;

namespace {

// Stands in for a sprite: lists of sprite handles sort by layer.
struct FakeSprite {
    int layer;
    // Holds the push position in the sort test, which tells sprites of the same layer apart.
    int id;
};
using SpriteRef = std::shared_ptr<FakeSprite>;

// Sorts by key only, so equal keys show whether the order was kept.
struct Keyed {
    int key;
    int id;
    bool operator<(const Keyed& o) const { return key < o.key; }
    // Compares id as well, so two vectors with equal keys in swapped order do not match.
    bool operator==(const Keyed& o) const { return key == o.key && id == o.id; }
};

// Copies the elements front to back. Begin equals End on an empty list, so the loop body is then
// skipped and nothing is dereferenced.
template <class T>
std::vector<T> Walk(const TZvList<T>& list) {
    std::vector<T> out;
    IteratorHolder<T> it, end;
    list.Begin(it.Out());
    list.End(end.Out());
    for (; !it->Equals(*end); it->Next()) out.push_back(*it->Get());
    return out;
}

// Uses the same loop as Walk: on a reverse iterator Next moves towards the front, and REnd lies
// before the first element.
template <class T>
std::vector<T> WalkReverse(const TZvList<T>& list) {
    std::vector<T> out;
    IteratorHolder<T> it, end;
    list.RBegin(it.Out());
    list.REnd(end.Out());
    for (; !it->Equals(*end); it->Next()) out.push_back(*it->Get());
    return out;
}

// A failed ASSERT leaves only this helper, not the calling test, and requires the void return
// type.
template <class T>
void Fill(TZvList<T>& list, const std::vector<T>& values) {
    for (const T& v : values) ASSERT_TRUE(list.PushBack(v));
}

// Forward iterator at index i.
template <class T>
TZvListIteratorData<T>* At(TZvList<T>& list, int i) {
    // The caller owns the returned iterator and must delete it or give it to a holder. An index
    // equal to Count() yields End.
    TZvListIteratorData<T>* it = nullptr;
    list.Begin(&it);
    while (i-- > 0) it->Next();
    return it;
}

}  // namespace

// Orders handles by the layer of the sprite they point to. A specialisation must be declared
// before anything instantiates the template for SpriteRef, so it stands ahead of the tests that
// sort such lists.
template <>
struct VO50::TZvListLess<SpriteRef> {
    bool operator()(const SpriteRef& a, const SpriteRef& b) const { return a->layer < b->layer; }
};

// ---- Behaviour shared by both storages, through the interface ----

template <class L>
class TZvListBoth : public ::testing::Test {
protected:
    // Declared before list, which binds to it; the tests then reach the concrete storage through
    // the interface.
    L storage;
    TZvList<int>& list = storage;
};
using Storages = ::testing::Types<TZvLinkList<int>, TZvVectorList<int>>;
// Every TYPED_TEST below is compiled and run once for each storage type.
TYPED_TEST_SUITE(TZvListBoth, Storages);

TYPED_TEST(TZvListBoth, EmptyListHasEqualEnds) {
    // The base class depends on the type parameter, so the member is found only through this->.
    TZvList<int>& list = this->list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Count(), 0);
    IteratorHolder<int> a, b;
    list.Begin(a.Out());
    list.End(b.Out());
    EXPECT_TRUE(a->Equals(*b));
    // Out() deletes the iterator held so far, so one holder can serve several positions in turn.
    list.RBegin(a.Out());
    list.REnd(b.Out());
    EXPECT_TRUE(a->Equals(*b));
}

TYPED_TEST(TZvListBoth, WalksForwardAndBackward) {
    TZvList<int>& list = this->list;
    Fill(list, {1, 2, 3, 4});
    EXPECT_FALSE(list.IsEmpty());
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Front(), 1);
    EXPECT_EQ(list.Back(), 4);
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(WalkReverse(list), (std::vector<int>{4, 3, 2, 1}));

    // Prev from End reaches the last element; Prev on a reverse iterator
    // goes back towards the end of the list.
    IteratorHolder<int> it;
    list.End(it.Out());
    it->Prev();
    EXPECT_EQ(*it->Get(), 4);
    // REnd stands just before 1, so the first Prev reaches 1 and the second reaches 2.
    list.REnd(it.Out());
    it->Prev();
    EXPECT_EQ(*it->Get(), 1);
    it->Prev();
    EXPECT_EQ(*it->Get(), 2);

    // Clones are independent positions.
    list.Begin(it.Out());
    // Clone returns a new heap iterator, which this second holder takes over and deletes.
    IteratorHolder<int> copy(it->Clone());
    it->Next();
    EXPECT_EQ(*copy->Get(), 1);
    EXPECT_EQ(*it->Get(), 2);
    EXPECT_FALSE(copy->Equals(*it));

    // Elements are reachable for writing.
    *it->Get() = 20;
    // Front() gives a reference, so 1 becomes 10 in place, just as 2 became 20 through the
    // iterator.
    list.Front() = 10;
    EXPECT_EQ(Walk(list), (std::vector<int>{10, 20, 3, 4}));
}

TYPED_TEST(TZvListBoth, InsertGoesBeforeThePosition) {
    TZvList<int>& list = this->list;
    Fill(list, {1, 3});
    // Position 1 holds 3, so the new 2 lands between 1 and 3.
    IteratorHolder<int> it(At(list, 1));
    EXPECT_TRUE(list.Insert(*it, 2));
    // The position is fetched afresh after each insert, so the test does not rely on an old
    // iterator surviving a change of the contiguous storage.
    list.End(it.Out());
    EXPECT_TRUE(list.Insert(*it, 4));
    list.Begin(it.Out());
    EXPECT_TRUE(list.Insert(*it, 0));
    EXPECT_EQ(Walk(list), (std::vector<int>{0, 1, 2, 3, 4}));
    // With a reverse iterator: after the element it designates.
    list.RBegin(it.Out());
    // RBegin designates 4, so 5 goes after it, at the end of the list.
    EXPECT_TRUE(list.Insert(*it, 5));
    EXPECT_EQ(Walk(list), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TYPED_TEST(TZvListBoth, EraseRemovesTheDesignatedElement) {
    TZvList<int>& list = this->list;
    Fill(list, {1, 2, 3, 4, 5});
    {
        // Designates the 2. The inner scope deletes the iterator before the list is walked and
        // changed again.
        IteratorHolder<int> it(At(list, 1));
        EXPECT_TRUE(list.Erase(*it));
    }
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 3, 4, 5}));
    {
        IteratorHolder<int> it;
        list.RBegin(it.Out());
        // A reverse iterator erases the element that Get would return, here the 5, and not its
        // neighbour.
        EXPECT_TRUE(list.Erase(*it));  // the last element
    }
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_TRUE(list.PopBack());
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 3}));
    EXPECT_TRUE(list.Clear());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Count(), 0);
}

TYPED_TEST(TZvListBoth, AppendCopiesInOrder) {
    TZvList<int>& list = this->list;
    TZvLinkList<int> linked;
    TZvVectorList<int> vec;
    Fill<int>(linked, {1, 2, 3});
    Fill<int>(vec, {4, 5});
    // The source may use either storage whatever the target uses, since both are passed as the
    // interface.
    EXPECT_TRUE(list.Append(linked));
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(list.Append(vec));
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Walk<int>(linked), (std::vector<int>{1, 2, 3}));  // the source stays
    TZvLinkList<int> empty;
    EXPECT_TRUE(list.Append(empty));
    EXPECT_EQ(list.Count(), 5);
}

TYPED_TEST(TZvListBoth, AppendToItselfDoublesOnce) {
    TZvList<int>& list = this->list;
    Fill(list, {1, 2, 3});
    // Source and target are the same list, so a loop running to the live End would keep meeting
    // the elements it had just added. Six elements show that only the original three were copied.
    EXPECT_TRUE(list.Append(list));
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 2, 3, 1, 2, 3}));
}

TYPED_TEST(TZvListBoth, FindInListStopsAtTheFirstMatch) {
    TZvList<int>& list = this->list;
    Fill(list, {5, 7, 9, 7});
    IteratorHolder<int> first, last;
    list.Begin(first.Out());
    list.End(last.Out());
    // The result is a new iterator for the holder to own. A miss is reported as a position equal
    // to last, so that must be ruled out before Get.
    IteratorHolder<int> found(FindInList(*first, *last, 7));
    ASSERT_FALSE(found->Equals(*last));
    EXPECT_EQ(*found->Get(), 7);
    found->Next();
    EXPECT_EQ(*found->Get(), 9);  // the first 7, not the second

    IteratorHolder<int> missing(FindInList(*first, *last, 8));
    EXPECT_TRUE(missing->Equals(*last));

    // Reverse ranges find the last match.
    list.RBegin(first.Out());
    list.REnd(last.Out());
    // Searching from the back meets the 7 at index 3 first; Next then moves towards the front and
    // reaches 9.
    IteratorHolder<int> fromBack(FindInList(*first, *last, 7));
    fromBack->Next();
    EXPECT_EQ(*fromBack->Get(), 9);
}

// ---- Linked storage ----

TEST(TZvLinkList, PushAndPopAtBothEnds) {
    TZvLinkList<int> list;
    EXPECT_EQ(list.IsVector(), 0);
    EXPECT_TRUE(list.PushFront(2));
    EXPECT_TRUE(list.PushFront(1));
    EXPECT_TRUE(list.PushBack(3));
    EXPECT_EQ(Walk<int>(list), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(list.PopFront());
    EXPECT_EQ(Walk<int>(list), (std::vector<int>{2, 3}));
    // Leaves the single element 2, which the next call removes from the other end.
    EXPECT_TRUE(list.PopBack());
    EXPECT_TRUE(list.PopFront());
    EXPECT_TRUE(list.IsEmpty());
}

TEST(TZvLinkList, SortOfSpriteHandlesIsStableByLayer) {
    TZvLinkList<SpriteRef> list;
    // The two sprites on layer 3 have ids 0 and 2 and must come out in that order.
    const int layers[] = {3, -1, 3, 0};
    for (int i = 0; i < 4; ++i) list.PushBack(std::make_shared<FakeSprite>(FakeSprite{layers[i], i}));
    EXPECT_TRUE(list.Sort());
    std::vector<std::pair<int, int>> got;
    for (const SpriteRef& s : Walk<SpriteRef>(list)) got.emplace_back(s->layer, s->id);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{-1, 1}, {0, 3}, {3, 0}, {3, 2}}));
}

TEST(TZvLinkList, SortMatchesAStableSort) {
    // Covers empty, single, sorted, reversed and tied input. Lengths such as 5, 7, 13 and 17 are
    // not powers of two, so a sort that merges runs has to deal with uneven ones.
    const std::vector<std::vector<int>> keyLists = {
        {},
        {4},
        {2, 1},
        {1, 1, 1, 1, 1},
        {1, 2, 3, 4, 5, 6, 7},
        {7, 6, 5, 4, 3, 2, 1},
        {3, 1, 2, 3, 1, 2, 3, 1, 2, 0, 0, 5, -4},
        {5, 3, 5, 3, 5, 3, 5, 3, 5, 3, 5, 3, 5, 3, 5, 3, 5},
    };
    for (const auto& keys : keyLists) {
        TZvLinkList<Keyed> list;
        std::vector<Keyed> expected;
        for (int i = 0; i < int(keys.size()); ++i) {
            // The id records the original position, so ties can be checked after sorting.
            list.PushBack(Keyed{keys[i], i});
            expected.push_back(Keyed{keys[i], i});
        }
        // The standard stable sort supplies the expected order, including that of equal keys.
        std::stable_sort(expected.begin(), expected.end());
        EXPECT_TRUE(list.Sort());
        EXPECT_EQ(Walk<Keyed>(list), expected) << "input of " << keys.size();
        EXPECT_EQ(list.Count(), int(keys.size()));
        // The back links are rebuilt too.
        std::vector<Keyed> backwards(expected.rbegin(), expected.rend());
        // A forward walk alone would not notice back links still in the old order.
        EXPECT_EQ(WalkReverse<Keyed>(list), backwards);
    }
}

TEST(TZvLinkList, IteratorsFollowTheirElementThroughSort) {
    TZvLinkList<Keyed> list;
    // Sorted, the ids run 5, 1, 3, 0, 4, 2 for the keys 1, 2, 2, 4, 7, 9.
    const int keys[] = {4, 2, 9, 2, 7, 1};
    for (int i = 0; i < 6; ++i) list.PushBack(Keyed{keys[i], i});
    std::vector<std::unique_ptr<TZvListIteratorData<Keyed>>> forward, reverse;
    // Entry i stands on the element with id i, since nothing has been sorted yet.
    for (int i = 0; i < 6; ++i) forward.emplace_back(At<Keyed>(list, i));
    {
        TZvListIteratorData<Keyed>* r = nullptr;
        list.RBegin(&r);
        for (int i = 0; i < 6; ++i) {
            // Cloned before stepping, so entry i stands on id 5 - i and the last Next leaves r at
            // REnd.
            reverse.emplace_back(r->Clone());
            r->Next();
        }
        // This is a raw pointer without a holder, so it is deleted by hand; the clones belong to
        // the vector.
        delete r;
    }
    IteratorHolder<Keyed> end;
    list.End(end.Out());

    ASSERT_TRUE(list.Sort());
    for (int i = 0; i < 6; ++i) {
        // The iterators still designate the same elements, although those now have other
        // neighbours.
        EXPECT_EQ(forward[i]->Get()->id, i);
        EXPECT_EQ(reverse[i]->Get()->id, 5 - i);
    }
    // Walking from an old iterator follows the new order: key 2 (id 1) is
    // followed by key 2 (id 3), then key 4 (id 0).
    forward[1]->Next();
    EXPECT_EQ(forward[1]->Get()->id, 3);
    forward[1]->Next();
    EXPECT_EQ(forward[1]->Get()->id, 0);
    // The old End is still End.
    IteratorHolder<Keyed> last(forward[2]->Clone());  // key 9 is last now
    last->Next();
    EXPECT_TRUE(last->Equals(*end));
}

TEST(TZvLinkList, IteratorsSurviveOtherInsertsAndErases) {
    TZvLinkList<int> list;
    Fill<int>(list, {10, 20, 30, 40});
    IteratorHolder<int> keep(At<int>(list, 2));  // 30
    IteratorHolder<int> rkeep;
    list.RBegin(rkeep.Out());
    // RBegin stands on 40, so one step puts this iterator on the same 30 as keep.
    rkeep->Next();  // 30 from the back
    {
        IteratorHolder<int> a(At<int>(list, 1));
        list.Erase(*a);  // 20
        // With 20 gone the list is 10, 30, 40, so index 2 is now 40.
        IteratorHolder<int> b(At<int>(list, 2));
        list.Erase(*b);  // 40, the element after both kept iterators
    }
    // Goes before the kept 30, giving 10, 25, 30.
    list.Insert(*keep, 25);
    list.PushFront(5);
    list.PushBack(50);
    EXPECT_EQ(Walk<int>(list), (std::vector<int>{5, 10, 25, 30, 50}));
    EXPECT_EQ(*keep->Get(), 30);
    EXPECT_EQ(*rkeep->Get(), 30);
    keep->Prev();
    EXPECT_EQ(*keep->Get(), 25);
    // Prev on a reverse iterator moves towards the back, so from 30 it reaches the new 50 and not
    // the erased 40.
    rkeep->Prev();
    EXPECT_EQ(*rkeep->Get(), 50);
}

TEST(TZvLinkList, OwnsItsElements) {
    auto sprite = std::make_shared<FakeSprite>(FakeSprite{0, 0});
    {
        TZvLinkList<SpriteRef> list;
        list.PushBack(sprite);
        list.PushBack(sprite);
        // One reference is the local handle and two are the copies held by the list.
        EXPECT_EQ(sprite.use_count(), 3);
        list.PopFront();
        EXPECT_EQ(sprite.use_count(), 2);
        IteratorHolder<SpriteRef> first, last;
        list.Begin(first.Out());
        list.End(last.Out());
        IteratorHolder<SpriteRef> found(FindInList(*first, *last, sprite));
        EXPECT_FALSE(found->Equals(*last));
        IteratorHolder<SpriteRef> other(
            FindInList(*first, *last, std::make_shared<FakeSprite>(FakeSprite{0, 0})));
        EXPECT_TRUE(other->Equals(*last));  // handles match by object, not by value
    }
    // Destroying the list released the one copy it still held.
    EXPECT_EQ(sprite.use_count(), 1);
}

// ---- Contiguous storage ----

TEST(TZvVectorList, RefusesFrontOperationsAndSort) {
    TZvVectorList<int> list;
    EXPECT_EQ(list.IsVector(), 1);
    Fill<int>(list, {3, 1, 2});
    // Refusal is reported by the return value, and the walk below shows that the contents stay as
    // they were.
    EXPECT_FALSE(list.PushFront(0));
    EXPECT_FALSE(list.PopFront());
    EXPECT_FALSE(list.Sort());
    EXPECT_EQ(Walk<int>(list), (std::vector<int>{3, 1, 2}));
}

TEST(TZvVectorList, PopBackOfEmptyListIsHarmless) {
    TZvVectorList<int> list;
    // Succeeds without doing anything here, whereas the linked storage stops the program when
    // PopBack meets an empty list.
    EXPECT_TRUE(list.PopBack());
    EXPECT_TRUE(list.IsEmpty());
    list.PushBack(1);
    EXPECT_TRUE(list.PopBack());
    EXPECT_TRUE(list.PopBack());
    EXPECT_EQ(list.Count(), 0);
}

TEST(TZvVectorList, AppendStopsWhereTheTargetRefuses) {
    // Append is the interface's shared body: a refused PushBack stops it.
    struct Picky : TZvVectorList<int> {
        // Accepts only values below 3. The final 1 in the source would be accepted, so its absence
        // from the result shows that Append stops at the refusal instead of skipping the 3.
        bool PushBack(const int& v) override { return v < 3 && TZvVectorList<int>::PushBack(v); }
    } picky;
    TZvLinkList<int> src;
    Fill<int>(src, {1, 2, 3, 1});
    EXPECT_FALSE(picky.Append(src));
    EXPECT_EQ(Walk<int>(picky), (std::vector<int>{1, 2}));
}

TEST(TZvVectorList, EraseMovesLaterElementsDown) {
    TZvVectorList<int> list;
    Fill<int>(list, {1, 2, 3, 4});
    // Stands on the 2 at index 1. Once that is erased, 3 moves into its place, so unlike a linked
    // iterator this one keeps its position and not its element.
    IteratorHolder<int> it(At<int>(list, 1));
    list.Erase(*it);
    // The same address now holds the next element.
    EXPECT_EQ(*it->Get(), 3);
    EXPECT_EQ(Walk<int>(list), (std::vector<int>{1, 3, 4}));
}

TEST(TZvVectorList, BeginAltIsBegin) {
    TZvVectorList<int> list;
    Fill<int>(list, {8, 9});
    IteratorHolder<int> a, b;
    list.Begin(a.Out());
    list.BeginAlt(b.Out());
    EXPECT_TRUE(a->Equals(*b));
    EXPECT_EQ(*b->Get(), 8);
}

// ---- Holder ----

namespace {

// Counts its own destructions in an int owned by the test, which must outlive every instance. Get
// returns null because the holder tests never read an element.
struct CountingIter : TZvListIteratorData<int> {
    explicit CountingIter(int* deaths) : deaths(deaths) {}
    ~CountingIter() override { ++*deaths; }
    // A clone shares the counter, so its deletion would be counted too.
    TZvListIteratorData* Clone() const override { return new CountingIter(deaths); }
    const int* Get() const override { return nullptr; }
    int* Get() override { return nullptr; }
    void Next() override {}
    void Prev() override {}
    bool Equals(const TZvListIteratorData&) const override { return true; }
    int* deaths;
};

}  // namespace

TEST(IteratorHolder, DeletesWhatItHolds) {
    int deaths = 0;
    { IteratorHolder<int> empty; }
    {
        IteratorHolder<int> h(new CountingIter(&deaths));
        // Deletes the first iterator and leaves the slot empty, so the next Out() has nothing to
        // delete.
        h.Out();  // the old iterator goes before the slot is reused
        EXPECT_EQ(deaths, 1);
        *h.Out() = new CountingIter(&deaths);
    }
    // The second iterator was deleted when the holder left its scope.
    EXPECT_EQ(deaths, 2);
    try {
        IteratorHolder<int> h(new CountingIter(&deaths));
        // Unwinding the stack destroys the holder before the handler runs, which adds the third
        // deletion.
        throw std::runtime_error("unwind");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(deaths, 3);
}

// ---- Misuse stops the program ----

TEST(TZvListDeathTest, MisuseIsCaught) {
    // In this style the child process runs the test binary again from the start instead of
    // continuing from a bare fork, which suits a process that may have other threads. The setup
    // below is therefore repeated in each child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TZvLinkList<int> linked;
    TZvVectorList<int> vec;
    linked.PushBack(1);
    vec.PushBack(1);
    // The statement runs in a child process, which must die with stderr output matching the given
    // pattern. The lists in the parent stay unchanged.
    EXPECT_DEATH(
        {
            IteratorHolder<int> it;
            linked.End(it.Out());
            it->Get();
        },
        "Get at End");
    EXPECT_DEATH(
        {
            IteratorHolder<int> it;
            vec.End(it.Out());
            it->Next();
        },
        "Next past End");
    EXPECT_DEATH(
        {
            IteratorHolder<int> it;
            vec.REnd(it.Out());
            it->Get();
        },
        "Get at REnd");
    // Positions can be compared only within one list, so Equals stops the program instead of
    // returning false.
    EXPECT_DEATH(
        {
            TZvLinkList<int> other;
            IteratorHolder<int> a;
            IteratorHolder<int> b;
            linked.Begin(a.Out());
            other.Begin(b.Out());
            a->Equals(*b);
        },
        "different lists");
    EXPECT_DEATH(
        {
            IteratorHolder<int> it;
            linked.End(it.Out());
            linked.Erase(*it);
        },
        "Erase at End");
    // The linked storage treats this as misuse, while the contiguous one accepts it.
    EXPECT_DEATH(
        {
            TZvLinkList<int> empty;
            empty.PopBack();
        },
        "PopBack of an empty list");
}
