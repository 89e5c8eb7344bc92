#pragma once
// The user's switch `rtl_reading` directly under "software": reversed next-cell order and
// Persian summary captions in every grid. Read anew on every call.
bool rtl_reding();
