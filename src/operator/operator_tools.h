// The operator build's tools: the popup menu and the layout overlay. Only the
// operator build links them; the shell calls them under kOperatorBuild.
#pragma once

void SetUpOperatorMenu();
void TearDownOperatorMenu();
void SetUpLayoutOverlay();
void TearDownLayoutOverlay();
