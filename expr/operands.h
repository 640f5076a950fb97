// Operands of #if expressions: names classified known or unknown, macros expanded,
// `defined` in both forms, constants handed to their parsers.
#pragma once

