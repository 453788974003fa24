package launch

import (
	"os"
	"syscall"
)

// logUsage writes the CPU and peak memory the kernel counted for the
// plug-in process (all its threads), so benchmarks can charge each walk's
// processes to the provider without sampling /proc.
func (p *Plugin) logUsage(st *os.ProcessState) {
	if st == nil {
		return
	}
	maxrss := int64(0)
	if ru, ok := st.SysUsage().(*syscall.Rusage); ok {
		maxrss = ru.Maxrss
	}
	p.log.Notef("[DEBUG] plugin process usage: pid %d user_us %d sys_us %d maxrss_kib %d",
		p.Pid, st.UserTime().Microseconds(), st.SystemTime().Microseconds(), maxrss)
}
