/*
 * Draws a two-arrow up-down control by hand and turns left clicks into spin events. Painting
 * splits the client area at half height. A click picks up or down by which half it falls in, and
 * the event goes through the window's own handlers, from where this command event can travel up to
 * a parent bound to it.
 */
#include "mainwindow/arrow_spin.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/spinbutt.h>

#include <algorithm>

namespace {

constexpr int kBestWidth = 14;
constexpr int kBestHeight = 20;

}  // namespace

CArrowSpin::CArrowSpin(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE) {
  Bind(wxEVT_PAINT, &CArrowSpin::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CArrowSpin::OnLeftDown, this);
  // Double clicks are also taken as clicks, so a quick second click still counts as a step.
  Bind(wxEVT_LEFT_DCLICK, &CArrowSpin::OnLeftDown, this);
}

wxSize CArrowSpin::DoGetBestSize() const { return FromDIP(wxSize(kBestWidth, kBestHeight)); }

void CArrowSpin::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.Clear();
  const wxColour ink = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
  dc.SetPen(wxPen(ink));
  dc.SetBrush(wxBrush(ink));
  const int half = size.y / 2;
  const int middle = size.x / 2;
  // The arrow's half-width is the smaller of a third of the width and half the half-height, and at
  // least 1. For example, a 14 by 20 client gives min(4, 5) = 4.
  const int arrow = std::max(1, std::min(size.x / 3, half / 2));
  const wxPoint up[] = {{middle - arrow, half - 2}, {middle + arrow, half - 2}, {middle, half - 2 - arrow}};
  const wxPoint down[] = {{middle - arrow, half + 2}, {middle + arrow, half + 2}, {middle, half + 2 + arrow}};
  dc.DrawPolygon(3, up);
  dc.DrawPolygon(3, down);
  dc.DrawLine(0, half, size.x, half);
}

void CArrowSpin::OnLeftDown(wxMouseEvent& event) {
  wxSpinEvent spin(event.GetY() < GetClientSize().y / 2 ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, GetId());
  spin.SetEventObject(this);
  ProcessWindowEvent(spin);
}
