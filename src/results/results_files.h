// The results files: "results.bin" and "results.txt" in the current directory.
#pragma once
