#include "operator/operator_tools.h"

void SetUpLayoutOverlay() {}
void TearDownLayoutOverlay() {}
