/*
 * Maps the four progress counters to the pixel ends of the band's listed and searched parts, then
 * gives each dash the colour of the part where it starts.
 */
#include "mainwindow/model/progress_line.h"

CProgressLineShape ComputeProgressLine(int32_t width, const CProgressCounts& counts) {
  CProgressLineShape shape;
  if (counts.m_SearchProgressTotal == 0 || counts.m_DisplayProgressTotal == 0) return shape;
  shape.m_SearchedEnd = width * counts.m_SearchProgress / counts.m_SearchProgressTotal;
  // The listed end is a share of the searched end: width 600, 1 of 2 searched and 1 of 3 listed
  // give 300, then 100.
  shape.m_ListedEnd = shape.m_SearchedEnd * counts.m_DisplayProgress / counts.m_DisplayProgressTotal;
  shape.m_Blank = width == shape.m_SearchedEnd && width == shape.m_ListedEnd;
  return shape;
}

CColorRef ProgressDashColor(const CProgressLineShape& shape, int32_t x) {
  if (x < shape.m_ListedEnd) return kProgressListedColor;
  if (x < shape.m_SearchedEnd) return kProgressSearchedColor;
  return kProgressRestColor;
}
