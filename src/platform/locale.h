// The process locale of the run.
#pragma once

// Sets the Russian locale for every category, in the C runtime and as the stream
// library's global locale; when the machine lacks it, everything stays as it was.
void SetRussianLocale();
