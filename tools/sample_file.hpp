// tools/sample_file: writes KVX.COM files with the header layout, for the run
// command and the tests.
#pragma once
