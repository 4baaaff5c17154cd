// Translator script: "tr" is this object's translator, "so" the script host.
// connect() runs when the project connects; the protocols it builds decode the frames the object receives.

function connect()
{
    // Messages of this protocol are told apart by the first byte of a frame.
    var protocol = tr.createProtocol("MyProtocol", "0");
    var message = tr.createMessage("Status", 1);
    message.append(tr.createUint8("Speed", 1));
    protocol.append(message);
    so.log("TranslatorObject: protocol " + protocol.getName() + " ready");
}

function disconnect()
{
}

// Frames that no protocol decodes arrive here.
function processMessage(strTime, strSource, strPayload, strMetadata)
{
}
