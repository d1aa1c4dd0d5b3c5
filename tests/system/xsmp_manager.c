/* A minimal X session manager for tests: it takes XSMP clients, asks them to save as a
 * logout does, and reports what they answer. Built and run by test_xsmp.sh.
 *
 * Usage: xsmp_manager ADDRESS_FILE
 * It writes its network address (the value of SESSION_MANAGER) to ADDRESS_FILE and then
 * prints one line per event on standard output: "registered", "save-done",
 * "interact-request", "closed". SIGUSR1 sends every client a logout's save request
 * (SaveYourself: both, shutdown, any interaction, not fast); SIGUSR2 cancels the shutdown.
 * Any client is let in: the test's own display is the only one on the socket. */
#define _POSIX_C_SOURCE 200809L
#include <X11/ICE/ICElib.h>
#include <X11/ICE/ICEutil.h>
#include <X11/SM/SMlib.h>

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define MAX_FDS 64

static volatile sig_atomic_t saveRequested = 0;
static volatile sig_atomic_t cancelRequested = 0;
static SmsConn clients[MAX_FDS];
static int clientCount = 0;
static int clientSerial = 0;

static void onUsr1(int signal)
{
    (void)signal;
    saveRequested = 1;
}

static void onUsr2(int signal)
{
    (void)signal;
    cancelRequested = 1;
}

static void say(const char* what)
{
    printf("%s\n", what);
    fflush(stdout);
}

static Status registerClient(SmsConn conn, SmPointer data, char* previousId)
{
    (void)data;
    /* Qt registers without a previous ID; one that comes is left alone (a few bytes). */
    (void)previousId;
    char id[64];
    snprintf(id, sizeof id, "1%08x%013d%010d", 0x7f000001u, (int)getpid(), ++clientSerial);
    char* copy = strdup(id);
    SmsRegisterClientReply(conn, copy);
    free(copy);
    if (clientCount < MAX_FDS)
        clients[clientCount++] = conn;
    say("registered");
    return 1;
}

static void forget(SmsConn conn)
{
    for (int i = 0; i < clientCount; ++i) {
        if (clients[i] == conn) {
            clients[i] = clients[--clientCount];
            break;
        }
    }
}

static void interactRequest(SmsConn conn, SmPointer data, int dialogType)
{
    (void)data;
    (void)dialogType;
    say("interact-request");
    SmsInteract(conn);
}

static void interactDone(SmsConn conn, SmPointer data, Bool cancelShutdown)
{
    (void)conn;
    (void)data;
    (void)cancelShutdown;
}

static void saveYourselfRequest(SmsConn conn, SmPointer data, int saveType, Bool shutdown, int interactStyle,
    Bool fast, Bool global)
{
    (void)data;
    (void)global;
    SmsSaveYourself(conn, saveType, shutdown, interactStyle, fast);
}

static void saveYourselfPhase2Request(SmsConn conn, SmPointer data)
{
    (void)data;
    SmsSaveYourselfPhase2(conn);
}

static void saveYourselfDone(SmsConn conn, SmPointer data, Bool success)
{
    (void)conn;
    (void)data;
    say(success ? "save-done" : "save-failed");
}

static void closeConnection(SmsConn conn, SmPointer data, int count, char** reasons)
{
    (void)data;
    SmFreeReasons(count, reasons);
    /* Its ICE connection is closed once the client hangs up. */
    forget(conn);
    SmsCleanUp(conn);
    say("closed");
}

static void setProperties(SmsConn conn, SmPointer data, int count, SmProp** props)
{
    (void)conn;
    (void)data;
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    free(props);
}

static void deleteProperties(SmsConn conn, SmPointer data, int count, char** names)
{
    (void)conn;
    (void)data;
    for (int i = 0; i < count; ++i)
        free(names[i]);
    free(names);
}

static void getProperties(SmsConn conn, SmPointer data)
{
    (void)data;
    SmsReturnProperties(conn, 0, NULL);
}

static Status newClient(SmsConn conn, SmPointer managerData, unsigned long* mask, SmsCallbacks* cb, char** failure)
{
    (void)managerData;
    (void)failure;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
        | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
        | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
        | SmsGetPropertiesProcMask;
    cb->register_client.callback = registerClient;
    cb->register_client.manager_data = conn;
    cb->interact_request.callback = interactRequest;
    cb->interact_done.callback = interactDone;
    cb->save_yourself_request.callback = saveYourselfRequest;
    cb->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    cb->save_yourself_done.callback = saveYourselfDone;
    cb->close_connection.callback = closeConnection;
    cb->set_properties.callback = setProperties;
    cb->delete_properties.callback = deleteProperties;
    cb->get_properties.callback = getProperties;
    return 1;
}

/* ICE frees the name itself. */
static Bool anyHost(char* hostName)
{
    (void)hostName;
    return True;
}

/* A client that goes away is no reason for the manager to end (ICE's default handler exits). */
static void ignoreIoError(IceConn conn)
{
    (void)conn;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s ADDRESS_FILE\n", argv[0]);
        return 2;
    }
    char error[256] = "";
    IceSetIOErrorHandler(ignoreIoError);
    if (!SmsInitialize("growmeter-test", "1.0", newClient, NULL, anyHost, sizeof error, error)) {
        fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int listenCount = 0;
    IceListenObj* listeners = NULL;
    if (!IceListenForConnections(&listenCount, &listeners, sizeof error, error)) {
        fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    for (int i = 0; i < listenCount; ++i)
        IceSetHostBasedAuthProc(listeners[i], anyHost);
    char* address = IceComposeNetworkIdList(listenCount, listeners);
    FILE* out = fopen(argv[1], "w");
    if (!out || fprintf(out, "%s\n", address) < 0 || fclose(out) != 0) {
        perror(argv[1]);
        return 1;
    }
    free(address);

    struct sigaction action;
    memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    action.sa_handler = onUsr1;
    sigaction(SIGUSR1, &action, NULL);
    action.sa_handler = onUsr2;
    sigaction(SIGUSR2, &action, NULL);

    IceConn connections[MAX_FDS];
    int connectionCount = 0;
    for (;;) {
        if (saveRequested) {
            saveRequested = 0;
            for (int i = 0; i < clientCount; ++i)
                SmsSaveYourself(clients[i], SmSaveBoth, True, SmInteractStyleAny, False);
            say("save-sent");
        }
        if (cancelRequested) {
            cancelRequested = 0;
            for (int i = 0; i < clientCount; ++i)
                SmsShutdownCancelled(clients[i]);
            say("cancel-sent");
        }
        struct pollfd fds[2 * MAX_FDS];
        int n = 0;
        for (int i = 0; i < listenCount && n < MAX_FDS; ++i)
            fds[n++] = (struct pollfd) { IceGetListenConnectionNumber(listeners[i]), POLLIN, 0 };
        const int firstConnection = n;
        for (int i = 0; i < connectionCount; ++i)
            fds[n++] = (struct pollfd) { IceConnectionNumber(connections[i]), POLLIN, 0 };
        if (poll(fds, (nfds_t)n, 100) < 0) {
            if (errno == EINTR)
                continue;
            perror("poll");
            return 1;
        }
        for (int i = 0; i < firstConnection; ++i) {
            if (!(fds[i].revents & POLLIN) || connectionCount >= MAX_FDS)
                continue;
            IceAcceptStatus status;
            IceConn ice = IceAcceptConnection(listeners[i], &status);
            if (!ice)
                continue;
            IceConnectStatus state = IceConnectPending;
            while (state == IceConnectPending) {
                IceProcessMessages(ice, NULL, NULL);
                state = IceConnectionStatus(ice);
            }
            if (state == IceConnectAccepted)
                connections[connectionCount++] = ice;
            else
                IceCloseConnection(ice);
        }
        for (int i = firstConnection; i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            IceConn ice = connections[i - firstConnection];
            if (IceProcessMessages(ice, NULL, NULL) == IceProcessMessagesIOError
                || IceConnectionStatus(ice) != IceConnectAccepted) {
                for (int k = 0; k < clientCount; ++k) {
                    if (SmsGetIceConnection(clients[k]) == ice) {
                        SmsCleanUp(clients[k]);
                        clients[k] = clients[--clientCount];
                        break;
                    }
                }
                IceSetShutdownNegotiation(ice, False);
                IceCloseConnection(ice);
                connections[i - firstConnection] = connections[--connectionCount];
                say("closed");
                break; /* the tables changed: poll again */
            }
        }
    }
}
