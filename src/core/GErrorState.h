#pragma once

// Why the run failed: the last recorded error code, explained in one message box at the end of
// the run. Code 1 means no error.
class GErrorState {
public:
    GErrorState() = default;
    ~GErrorState() = default;
    GErrorState(const GErrorState&) = delete;
    GErrorState& operator=(const GErrorState&) = delete;

    void Set(int code) { m_code = code; }
    int HasError() const { return m_code != 1; }
    int Code() const { return m_code; }

    // Writes "ERROR <code>" (and the name of an input error) to the report log and returns the
    // code's text in the current language.
    const char* Message() const;

    // The language message that explains a code.
    static int MessageId(int code);

private:
    int m_code = 1;
};
