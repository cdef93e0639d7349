// The extended memory client: finds the XMS driver, asks for free memory,
// allocates and frees blocks, and copies bytes between conventional memory and
// the start of a block. `xmsLastError` holds the driver's code of the last
// operation (0 after success, or when no driver is present).
#pragma once
#include <cstdint>

#include "pc/far_ptr.h"

namespace show {

struct XmsClient {
    uint8_t xmsPresent = 0;
    pc::FarPtr xmsEntry{};
    uint8_t xmsLastError = 0;
};
extern XmsClient xmsClient;

// No driver known yet.
void resetXmsClient();

// Runs when the program starts: looks for the driver and takes its entry point,
// or writes "XMS not supported!" when there is none.
void detectXmsDriver();

bool xmsInstalled();
// 0 when the query fails or no driver is present.
uint16_t xmsTotalFreeKb();
uint16_t xmsLargestFreeKb();
// 0 when the allocation fails (`xmsLastError` tells why).
uint16_t xmsAllocate(uint16_t kb);
void xmsFree(uint16_t handle);
void xmsStore(pc::FarPtr source, uint16_t handle, uint32_t length);
void xmsFetch(uint16_t handle, pc::FarPtr destination, uint32_t length);

}  // namespace show
