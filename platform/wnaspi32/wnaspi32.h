// The ASPI manager of the system layer ("wnaspi32.dll"): SCSI requests to
// the CD drives of platform/cdrom through SCSI request blocks. The drives,
// in drive-letter order, sit on host adapters of eight targets each: the
// first on adapter 0 target 0, the second on adapter 0 target 1, the ninth
// on adapter 1 target 0, always LUN 0. SCSI commands run on a thread of the
// layer: SendASPI32Command answers SS_PENDING, and the block's status turns
// to SS_COMP or SS_ERR when the command is done, after which the block's
// post routine is called (SRB_POSTING) or its event set (SRB_EVENT_NOTIFY).
// Only reads (SRB_DIR_IN) and commands without data are carried.
#pragma once

#include "platform/kernel32/WinTypes.h"
#include "platform/kernel32/kernel32.h"

// Request block commands.
#define SC_HA_INQUIRY 0x00
#define SC_GET_DEV_TYPE 0x01
#define SC_EXEC_SCSI_CMD 0x02
#define SC_ABORT_SRB 0x03

// Request block status.
#define SS_PENDING 0x00
#define SS_COMP 0x01
#define SS_ABORTED 0x02
#define SS_ABORT_FAIL 0x03
#define SS_ERR 0x04
#define SS_INVALID_CMD 0x80
#define SS_INVALID_HA 0x81
#define SS_NO_DEVICE 0x82
#define SS_INVALID_SRB 0xE0
#define SS_BUFFER_ALIGN 0xE1
#define SS_ILLEGAL_MODE 0xE2
#define SS_NO_ASPI 0xE3
#define SS_FAILED_INIT 0xE4
#define SS_ASPI_IS_BUSY 0xE5
#define SS_BUFFER_TO_BIG 0xE6
#define SS_MISMATCHED_COMPONENTS 0xE7
#define SS_NO_ADAPTERS 0xE8
#define SS_INSUFFICIENT_RESOURCES 0xE9
#define SS_ASPI_IS_SHUTDOWN 0xEA
#define SS_BAD_INSTALL 0xEB

// Request block flags.
#define SRB_POSTING 0x01
#define SRB_ENABLE_RESIDUAL_COUNT 0x04
#define SRB_DIR_IN 0x08
#define SRB_DIR_OUT 0x10
#define SRB_EVENT_NOTIFY 0x40

// Host adapter and target status of a finished SCSI command.
#define HASTAT_OK 0x00
#define STATUS_GOOD 0x00
#define STATUS_CHKCOND 0x02

// Peripheral device types.
#define DTYPE_WORM 0x04
#define DTYPE_CDROM 0x05

#define SENSE_LEN 14

#pragma pack(push, 1)

typedef struct {
    BYTE SRB_Cmd;
    BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
} SRB_Header;

typedef struct {
    BYTE SRB_Cmd;
    BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
    BYTE HA_Count;
    BYTE HA_SCSI_ID;
    BYTE HA_ManagerId[16];
    BYTE HA_Identifier[16];
    // Bytes 0-1 the buffer alignment mask, 2 residual count support, 3 the
    // targets per adapter, 4-7 the longest transfer in bytes (all
    // little-endian).
    BYTE HA_Unique[16];
    WORD HA_Rsvd1;
} SRB_HAInquiry;

typedef struct {
    BYTE SRB_Cmd;
    BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
    BYTE SRB_Target;
    BYTE SRB_Lun;
    BYTE SRB_DeviceType;
    BYTE SRB_Rsvd1;
} SRB_GDEVBlock;

typedef struct {
    BYTE SRB_Cmd;
    BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
    BYTE SRB_Target;
    BYTE SRB_Lun;
    WORD SRB_Rsvd1;
    DWORD SRB_BufLen;
    BYTE* SRB_BufPointer;
    BYTE SRB_SenseLen;
    BYTE SRB_CDBLen;
    BYTE SRB_HaStat;
    BYTE SRB_TargStat;
    // The post routine (void (*)(SRB_ExecSCSICmd*)) or, with
    // SRB_EVENT_NOTIFY, the event to set.
    void* SRB_PostProc;
    BYTE SRB_Rsvd2[20];
    BYTE CDBByte[16];
    BYTE SenseArea[SENSE_LEN + 2];
} SRB_ExecSCSICmd;

typedef struct {
    BYTE SRB_Cmd;
    BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
    void* SRB_ToAbort;
} SRB_Abort;

#pragma pack(pop)

typedef void* LPSRB;
typedef void (*ASPIPOSTPROC)(SRB_ExecSCSICmd* srb);

// The status (bits 8-15: SS_COMP, or SS_NO_ADAPTERS without drives) and the
// number of host adapters (bits 0-7).
DWORD GetASPI32SupportInfo(void);
// Carries out a request block: its status (SS_PENDING while a SCSI command
// runs). An abort answers SS_COMP when it took the command back before it
// ran (the command's status is then SS_ABORTED) and SS_ABORT_FAIL when the
// command had already started (the call then waits for it to end).
DWORD SendASPI32Command(LPSRB srb);

// "wnaspi32.dll" in the layer's module table (kernel32/Modules.cpp lists it).
Kb2BuiltInModule wnaspi32Module();
