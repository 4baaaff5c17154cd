// Channel records of a small data logger. Byte 0 of every frame names the message: 10 report, 20 command.
// A report carries a list of records behind a one-byte length: channel, mode and a UTF-16 label each.

tr.setVerbose(1);

var logger = tr.createProtocol("Logger", "0");

function createRecord(name) {
    var record = tr.createStruct(name);
    record.append(tr.createUint16("Channel"));
    record.append(tr.createEnum8("Mode").append("Off", 0).append("On", 1).append("Fault", 2));
    var label = tr.createString("Label");
    label.setStringType(3); // UTF-16 little-endian
    record.append(label);
    return record;
}

var report = tr.createMessage("Report", 0x10);
report.append(tr.createUint8("Id"));
var records = tr.createArray("Records");
records.setLengthFieldLength(1);
records.setSignal(createRecord("Record"));
report.append(records);
report.setCallback("onReport");
logger.append(report);

var command = tr.createMessage("Command", 0x20);
command.append(tr.createUint8("Id").setValue(0x20));
var settings = tr.createArray("Settings");
settings.setLengthFieldLength(1);
settings.setSignal(createRecord("Setting"));
command.append(settings);
logger.append(command);

var refusedType = tr.createString("Spare").setStringType(6);
var seen = [];

function onReport(hMessage) {
    var list = tr.getMessage(hMessage).getSignal("Records");
    for (var i = 0; i < list.getDimension(); ++i) {
        var record = list.getSignal(i);
        seen.push(record.getValue("Channel") + ":" + record.getValue(1) + ":" + record.getValue("Label"));
        // Faulty channels are switched off, the others keep their mode.
        var setting = settings.getSignal(i);
        if (!setting) {
            settings.setValue(i, 0); // grows the list by a copy of the first record
            setting = settings.getSignal(i);
        }
        setting.setValue("Channel", record.getValue(0))
               .setValue(1, record.getValue("Mode") === "Fault" ? "Off" : record.getValue("Mode"))
               .setValue("Label", record.getValue(2) + "!");
    }
    settings.setTxDimension(list.getDimension());
    command.send("Logger");
}

var texts = [
    tr.translate("\x10\x10\x00\x01\x01\x41\x00\x00\x00\x00\x02\x02\x42\x00\x43\x00\x00\x00"),
    tr.translate("\x10\x00"),
    tr.translate("\x10\x05\x00\x01\x01\x41")
];
var counts = [records.getSignalCount(), records.getDimension(), records.getValue(0) === undefined];
