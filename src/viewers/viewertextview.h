// Builds the read-only text view that the log and trace viewer windows show their lines in.
#pragma once

class PlainTextEdit;
class ChildWindow;

// The read-only, unwrapped text view of the log and trace windows: fixed font, blue selection, and a
// document that keeps at most iMaxLines blocks (0: no limit).
PlainTextEdit* createViewerTextView(ChildWindow* pWindow, int iMaxLines, int iPointSize);
