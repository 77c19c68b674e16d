// House EDL layer: writes edit decision lists (being written).
#pragma once
