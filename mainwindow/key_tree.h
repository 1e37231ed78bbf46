// The side tree of the batch and variant searches: a tree control whose
// items each hold a KeyTreeItem record (mainwindow/model/key_tree_model.h),
// a key file with its keys or a keyword with the words found for it, and
// that sorts an item's children by key, by count or by edit distance.
// Records live as long as their items.
#pragma once

#include <wx/treectrl.h>

#include <string>
#include <vector>

#include "mainwindow/model/key_tree_model.h"

class CKeyTree : public wxTreeCtrl {
 public:
  enum ESortOrder { SORT_BY_KEY, SORT_BY_COUNT, SORT_BY_EDIT_DISTANCE };

  CKeyTree(wxWindow* parent, wxWindowID id);

  // Adds an item holding `record`, shown as `label`, as the last child of
  // `parent`, or as the last top-level item when `parent` is not valid.
  wxTreeItemId AddRecord(const wxTreeItemId& parent, KeyTreeItem record, const std::u16string& label);
  // The record of `item`; null for an item that holds none.
  KeyTreeItem* GetRecord(const wxTreeItemId& item) const;
  void SetLabel(const wxTreeItemId& item, const std::u16string& label);
  // The selected item; an invalid id when none is, also while the tree
  // control keeps its hidden root selected (as it does after the first
  // item is added).
  wxTreeItemId GetSelectedItem() const;
  // The first top-level item, or an invalid id when the tree is empty.
  wxTreeItemId GetFirstRoot() const;
  // Whether `item` is a top-level item.
  bool IsTopLevel(const wxTreeItemId& item) const;
  std::vector<wxTreeItemId> GetChildItems(const wxTreeItemId& parent) const;
  // The records of `parent`'s children, in tree order.
  std::vector<KeyTreeItem> GetChildRecords(const wxTreeItemId& parent) const;
  // Sorts `parent`'s children; the edit distance is measured from `root`'s
  // text.
  void SortChildrenBy(const wxTreeItemId& parent, ESortOrder order, const KeyTreeItem& root);

 protected:
  int OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) override;

 private:
  // Holds the top-level items; never shown.
  wxTreeItemId HiddenRoot();

  ESortOrder m_SortOrder = SORT_BY_KEY;
  KeyTreeItem m_SortRoot;
};
