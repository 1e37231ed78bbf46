/*
 * A tree control with a hidden root, whose items each carry a KeyTreeItem record as their tree
 * data. AddRecord creates the root on first use and hangs records under a given parent or at the
 * top level. GetRecord and the child readers read records back and treat the hidden root as no
 * item. SortChildrenBy stores an order and a reference record in members that wxTreeCtrl's sort
 * then reads through OnCompareItems, so both are set before SortChildren runs.
 */
#include "mainwindow/key_tree.h"

#include "platform/ui/wx_text.h"

namespace {

// Wraps a record so that the tree, which deletes its items' data together with the items, owns
// each record.
class CKeyTreeItemData : public wxTreeItemData {
 public:
  explicit CKeyTreeItemData(KeyTreeItem record) : m_Record(std::move(record)) {}
  KeyTreeItem m_Record;
};

}  // namespace

CKeyTree::CKeyTree(wxWindow* parent, wxWindowID id)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE) {}

// Creates the root on the first call; wxTR_HIDE_ROOT keeps it out of view.
wxTreeItemId CKeyTree::HiddenRoot() {
  const wxTreeItemId root = GetRootItem();
  return root.IsOk() ? root : AddRoot(wxEmptyString);
}

wxTreeItemId CKeyTree::AddRecord(const wxTreeItemId& parent, KeyTreeItem record, const std::u16string& label) {
  // An invalid parent puts the record at the top level, under the hidden root. The item has no
  // images.
  return AppendItem(parent.IsOk() ? parent : HiddenRoot(), lv::ToWx(label), -1, -1,
                    new CKeyTreeItemData(std::move(record)));
}

// The pointer points into the item's data and is valid only while the item exists.
KeyTreeItem* CKeyTree::GetRecord(const wxTreeItemId& item) const {
  if (!item.IsOk()) return nullptr;
  auto* data = static_cast<CKeyTreeItemData*>(GetItemData(item));
  return data ? &data->m_Record : nullptr;
}

void CKeyTree::SetLabel(const wxTreeItemId& item, const std::u16string& label) { SetItemText(item, lv::ToWx(label)); }

wxTreeItemId CKeyTree::GetSelectedItem() const {
  const wxTreeItemId selected = GetSelection();
  // The hidden root never counts as a selection.
  return selected.IsOk() && selected != GetRootItem() ? selected : wxTreeItemId();
}

wxTreeItemId CKeyTree::GetFirstRoot() const {
  const wxTreeItemId root = GetRootItem();
  if (!root.IsOk()) return wxTreeItemId();
  wxTreeItemIdValue cookie;
  return GetFirstChild(root, cookie);
}

bool CKeyTree::IsTopLevel(const wxTreeItemId& item) const {
  return item.IsOk() && GetItemParent(item) == GetRootItem();
}

std::vector<wxTreeItemId> CKeyTree::GetChildItems(const wxTreeItemId& parent) const {
  std::vector<wxTreeItemId> children;
  if (!parent.IsOk()) return children;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk(); child = GetNextChild(parent, cookie))
    children.push_back(child);
  return children;
}

std::vector<KeyTreeItem> CKeyTree::GetChildRecords(const wxTreeItemId& parent) const {
  std::vector<KeyTreeItem> records;
  for (const wxTreeItemId& child : GetChildItems(parent)) {
    // Children without a record are skipped, and records are returned as copies.
    if (const KeyTreeItem* record = GetRecord(child)) records.push_back(*record);
  }
  return records;
}

void CKeyTree::SortChildrenBy(const wxTreeItemId& parent, ESortOrder order, const KeyTreeItem& root) {
  m_SortOrder = order;
  m_SortRoot = root;
  SortChildren(parent);
}

// Items without a record sort as equal. Edit-distance order measures both items against
// m_SortRoot; any other order compares them by key or, for SORT_BY_COUNT, by count.
int CKeyTree::OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) {
  const KeyTreeItem* a = GetRecord(first);
  const KeyTreeItem* b = GetRecord(second);
  if (!a || !b) return 0;
  if (m_SortOrder == SORT_BY_EDIT_DISTANCE) return CompareByEditDistance(*a, *b, m_SortRoot);
  return CompareByKeyOrCount(*a, *b, m_SortOrder == SORT_BY_COUNT);
}
