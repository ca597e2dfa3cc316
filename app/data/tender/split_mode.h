#pragma once

// How a bill is split between payers.
enum class SplitMode { none, equally, byItem };
