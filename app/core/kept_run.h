#pragma once

#include <QtGlobal>
#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>

// Which items of a list are the same as in the list it replaces: a run at the head and one at
// the tail, compared from both ends. An item added, taken off or changed in one place leaves
// every other item in one of the two.
struct KeptRun
{
    qsizetype head = 0;
    qsizetype tail = 0;
    qsizetype sizeBefore = 0;

    // Where the item now at `at` of `size` items was, when it is kept.
    std::optional<qsizetype> before(qsizetype at, qsizetype size) const
    {
        if (at < head)
            return at;
        if (at >= size - tail)
            return at - size + sizeBefore;
        return std::nullopt;
    }
};

template<typename List, typename Same = std::equal_to<>>
KeptRun keptRun(const List &before, const List &after, Same same = {})
{
    const auto at = [](const List &list, qsizetype i) -> decltype(auto) {
        return *std::next(std::begin(list), i);
    };
    KeptRun run;
    run.sizeBefore = qsizetype(std::size(before));
    const qsizetype sizeAfter = qsizetype(std::size(after));
    const qsizetype common = std::min(run.sizeBefore, sizeAfter);
    while (run.head < common && same(at(before, run.head), at(after, run.head)))
        ++run.head;
    while (run.tail < common - run.head
           && same(at(before, run.sizeBefore - 1 - run.tail), at(after, sizeAfter - 1 - run.tail)))
        ++run.tail;
    return run;
}

// Items of `now` that are the same as those of `before` become copies of them, so that their
// implicitly shared data (texts above all) is what the holder of `before` has already: telling
// the lists apart is then a comparison of pointers, and letting `before` go frees nothing.
template<typename List> void shareKept(List &now, const List &before)
{
    const KeptRun kept = keptRun(before, now);
    const qsizetype size = qsizetype(std::size(now));
    for (qsizetype i = 0; i < size; ++i) {
        if (const std::optional<qsizetype> was = kept.before(i, size))
            *std::next(std::begin(now), i) = *std::next(std::begin(before), *was);
    }
}
