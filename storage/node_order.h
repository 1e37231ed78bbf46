// The key order of a word tree's nodes (storage/word_tree.h): the sorted
// array that ordered reads walk, and the groups in it, runs of neighbouring
// nodes that hold one word with different values.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/key_order.h"
#include "storage/tree_node.h"

namespace lv {

class CNodeTable;
class CRecordEquality;

// Fills `pSorted` with every node of the table in the comparer's order, as
// an in-order walk of a binary tree under that comparer lists them.
void SortNodes(CNodeTable& nodes, CKeyComparer& comparer, const CRecordEquality& equality,
               std::vector<CTreeNode*>* pSorted);

// The sorted positions [*pStart, *pEnd) of the group around `position`:
// neighbours whose comparison reaches match level 2 (same text and length).
void GroupBounds(const std::vector<CTreeNode*>& sorted, int32_t position, CKeyComparer& comparer, int32_t* pStart,
                 int32_t* pEnd);

}  // namespace lv
