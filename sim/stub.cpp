// Temporary stand-in until the simulated tuner lands.
#include "StreamReader.h"
#include "simcontrol.h"
#include <cstring>
extern "C" {
int CheckForDVBEx(DeviceCallback cb) { if (cb) cb(0, "Stub tuner"); return 1; }
int StartDVBEx(int) { return 1; }
int StopDVB(void) { return 1; }
void GetTunerType(int* t) { if (t) *t = 1; }
uint32_t GetCaps(void) { return 0x05894008u; }
int RFScan2(int, STD_TYPE, double* l) { if (l) *l = -80; return 1; }
int AirScan(uint32_t, uint32_t, uint32_t, uint32_t, STD_TYPE, void*, uint32_t* c, AirScanCallback) { if (c) *c = 0; return 1; }
int SetChannel2ExEx(int, int, int, STD_TYPE, int) { return 1; }
int SignalInfo2(SignalInfo2Record* r) { if (r) std::memset(r, 0, sizeof *r); return 1; }
int GetSignalEx(float* s, float* b) { *s = 0; *b = 0; return 1; }
int CIRScanRange(int, uint16_t* f, uint16_t* l, int32_t*, int32_t*) { *f = 0; *l = 0; return 1; }
int CIRScan(int, int32_t*, int32_t*) { return 1; }
int CarRange(uint16_t* f, uint16_t* l) { *f = 0; *l = 0; return 1; }
int CarEsNo(int, double* v) { *v = 0; return 1; }
int IQScan2Range(int, uint16_t* a, uint16_t* b) { *a = 0; *b = 0; return 1; }
int IQScan2(int, int16_t* s, int n) { std::memset(s, 0, n * 4); return 1; }
int SetFilter(int, StreamDataCallback, int, int, int32_t* h) { *h = 1; return 1; }
int DelFilter(int32_t) { return 1; }
}
