// Streaming JSON reader with line and column positions.
#pragma once
