#include "operator/operator_tools.h"

void SetUpOperatorMenu() {}
void TearDownOperatorMenu() {}
