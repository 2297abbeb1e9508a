// The operator build's tools: the popup menu and the layout overlay. Only the
// operator build links them; the shell and the screens call them under
// kOperatorBuild.
#pragma once

void SetUpOperatorMenu();
void TearDownOperatorMenu();
void SetUpLayoutOverlay();
void TearDownLayoutOverlay();

// Every screen kind, after creating its controls and before it lets the window
// draw again: if the overlay is on, outline the new controls.
bool LayoutOverlayOn();
void AddControlBorders();
void RestoreControlBorders();
